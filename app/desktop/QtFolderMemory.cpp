/*
 * Keeps the last firmware folder in the user's settings. Reading and writing open the same
 * organization and application names, which must stay equal in both for the value to be found
 * again.
 */
#include "app/desktop/QtFolderMemory.h"

#include <QSettings>

#include "app/desktop/QtText.h"
#include "devicelib/platform/Text.h"

namespace {

const char* const kOrganization = "Kestrix";
const char* const kApplication = "Updater";
const char* const kValue = "lastUpdaterPath";

}  // namespace

std::optional<std::wstring> QtFolderMemory::readLastUpdaterPath() {
    const QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
    const QVariant value = settings.value(QString::fromLatin1(kValue));
    // A value that was never written comes back as an invalid QVariant and ends here too.
    if (settings.status() != QSettings::NoError || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    // The settings can be edited by hand, so the length is limited on reading.
    return ZoDor::cutText(toWString(value.toString()), ZoDor::kMaxNameChars);
}

void QtFolderMemory::writeLastUpdaterPath(std::wstring_view folder) {
    QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
    settings.setValue(QString::fromLatin1(kValue), toQString(folder));
}
