#pragma once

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

} // namespace pbx
