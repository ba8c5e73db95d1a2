#include "core/ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pbx {

QLocale programLocale(const QLocale& system)
{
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
    if (!loaded && locale != programLocale(QLocale::c())) {
        // A Chinese locale Qt has no file for (zh_SG, say): Simplified Chinese.
        locale = programLocale(QLocale::c());
        loaded = translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder);
    }
    QLocale::setDefault(locale);
    if (!loaded) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace pbx
