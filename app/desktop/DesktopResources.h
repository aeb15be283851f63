#pragma once

#include <QIcon>

#include "app/StringTable.h"
#include "app/UiLanguage.h"

class QCoreApplication;

// The front end's resources: the string table of each language, icon 135, and Qt's own
// translations for the standard buttons of message and folder dialogs.
namespace DesktopResources {

// The UI language of this run, from the system locale (once, at start).
UiLanguage systemLanguage();
StringTable strings(UiLanguage language);
QIcon icon();
// Loads Qt's German texts into `app` for German; nothing for English or when missing.
void installQtTranslations(QCoreApplication& app, UiLanguage language);

}  // namespace DesktopResources
