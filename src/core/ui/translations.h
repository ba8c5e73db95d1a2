#pragma once

#include <QByteArray>
#include <QLocale>

namespace pbx {

// The language of Qt's own texts in this program (the buttons of message
// boxes, the file and print dialogs, the calendar): the system's when it is
// a Chinese one, else Simplified Chinese, since every text of the program
// itself is Chinese.
QLocale programLocale(const QLocale& system = QLocale::system());

// Loads Qt's translations for programLocale() from Qt's translation folder
// and makes it the default locale. Call once the application exists. False
// when no translation file is found (the dialogs then speak English).
bool installQtTranslations(const QLocale& system = QLocale::system());

// The locale variables of the environment that decide how Qt writes dates
// and sizes through the system locale (the file dialog's "15 Dec",
// "0 bytes").
struct LocaleEnvironment {
    QByteArray lcAll, lcMessages, lcTime, lang;
    bool operator==(const LocaleEnvironment& o) const
    {
        return lcAll == o.lcAll && lcMessages == o.lcMessages && lcTime == o.lcTime && lang == o.lang;
    }
};

// env with its dates and words made Chinese when they are not: LC_TIME and
// LC_MESSAGES become zh_CN.UTF-8, and an LC_ALL that would override them
// moves to LANG, so that every other category keeps its value.
LocaleEnvironment chineseLocaleEnvironment(LocaleEnvironment env);

// Applies chineseLocaleEnvironment to this process. Qt reads these variables
// once, so this must run before the application object is made.
void useChineseLocale();

} // namespace pbx
