/*
 * Brings the program up in Chinese, in both the process environment and Qt. useChineseLocale reads
 * the locale variables, lets chineseLocaleEnvironment work out the wanted values and writes back
 * the difference; this reaches only code that reads the environment afterwards.
 * installQtTranslations needs an existing application object, takes its locale from programLocale
 * and installs Qt's catalogue together with a small translator for file types.
 */
#include "core/ui/translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace pbx {

namespace {
// Qt's catalogue has no entry for the file type column of its file dialog
// ("Folder" beside every folder); this one has them.
class FileTypeTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // No file is loaded into this translator, so the base class would call it empty although it
    // has texts.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // A null string means "not found", and Qt goes on to the next translator; an unknown text
        // in this context ends the same way.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        static const QHash<QByteArray, QString> texts {
            { "Folder", QStringLiteral("文件夹") },
            { "File Folder", QStringLiteral("文件夹") },
            { "Drive", QStringLiteral("驱动器") },
            { "File", QStringLiteral("文件") },
            { "Shortcut", QStringLiteral("快捷方式") },
            { "Alias", QStringLiteral("快捷方式") },
            { "%1 File", QStringLiteral("%1 文件") },
        };
        return texts.value(QByteArray(sourceText));
    }
};

bool isChinese(const QByteArray& name)
{
    return name.startsWith("zh");
}
} // namespace

LocaleEnvironment chineseLocaleEnvironment(LocaleEnvironment env)
{
    // The usual order of precedence: LC_ALL beats the category's own variable, which beats LANG.
    auto effective = [&env](const QByteArray& category) {
        return !env.lcAll.isEmpty() ? env.lcAll : !category.isEmpty() ? category : env.lang;
    };
    if (isChinese(effective(env.lcTime)) && isChinese(effective(env.lcMessages)))
        return env;
    // LC_ALL would override the two categories set below, so its value moves to LANG, where
    // categories without a value of their own still follow it. LC_ALL=en_US.UTF-8 alone becomes
    // LANG=en_US.UTF-8 with LC_TIME and LC_MESSAGES at zh_CN.UTF-8.
    if (!env.lcAll.isEmpty()) {
        env.lang = env.lcAll;
        env.lcAll.clear();
    }
    const QByteArray chinese = QByteArrayLiteral("zh_CN.UTF-8");
    if (!isChinese(effective(env.lcTime)))
        env.lcTime = chinese;
    if (!isChinese(effective(env.lcMessages)))
        env.lcMessages = chinese;
    return env;
}

void useChineseLocale()
{
    const LocaleEnvironment now { qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LC_TIME"), qgetenv("LANG") };
    const LocaleEnvironment wanted = chineseLocaleEnvironment(now);
    if (wanted == now)
        return;
    if (wanted.lcAll.isEmpty())
        qunsetenv("LC_ALL");
    if (wanted.lang != now.lang)
        qputenv("LANG", wanted.lang);
    // This value can be empty when LANG is Chinese and only LC_TIME had to change; an empty
    // variable counts as unset, so LANG decides.
    qputenv("LC_MESSAGES", wanted.lcMessages);
    qputenv("LC_TIME", wanted.lcTime);
}

QLocale programLocale(const QLocale& system)
{
    // A Chinese system keeps its own region and script, zh_TW for example.
    if (system.language() == QLocale::Chinese)
        return system;
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

bool installQtTranslations(const QLocale& system)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QLocale locale = programLocale(system);
    // "qt" is the catalogue that pulls in qtbase and the other modules' files.
    auto* translator = new QTranslator(QCoreApplication::instance());
    bool loaded = translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder);
    // The C locale is not Chinese, so programLocale turns it into the fixed Simplified Chinese
    // one; the comparison avoids loading the same locale twice.
    if (!loaded && locale != programLocale(QLocale::c())) {
        // A Chinese locale Qt has no file for (zh_SG, say): Simplified Chinese.
        locale = programLocale(QLocale::c());
        loaded = translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder);
    }
    // The default locale becomes Chinese even when no catalogue was loaded.
    QLocale::setDefault(locale);
    // Qt asks the translator installed last first, so this one only fills the gaps of the
    // catalogue installed below.
    QCoreApplication::installTranslator(new FileTypeTranslator(QCoreApplication::instance()));
    if (!loaded) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace pbx
