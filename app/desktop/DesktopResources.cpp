/*
 * Reads the string tables and the icon from the compiled-in Qt resources and picks the language
 * from the system locale. strings and icon first go through registerResources, so neither depends
 * on the other having been called.
 */
#include "app/desktop/DesktopResources.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

// The resources live in this static library; register them before the first lookup.
static void registerResources() {
    // The static initializer runs once, however often this is called. The function stands outside
    // the namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
}

namespace DesktopResources {

UiLanguage systemLanguage() { return languageForLocale(QLocale::system().name().toStdString()); }

StringTable strings(UiLanguage language) {
    registerResources();
    QFile file(language == UiLanguage::German ? QStringLiteral(":/kestrix/strings-de.txt")
                                              : QStringLiteral(":/kestrix/strings-en.txt"));
    // A resource that cannot be opened gives a default-constructed table, not an error.
    if (!file.open(QIODevice::ReadOnly)) {
        return StringTable();
    }
    const QByteArray bytes = file.readAll();
    return StringTable(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QIcon icon() {
    registerResources();
    // QPixmap needs a running GUI application, so call this only after the application object
    // exists.
    return QIcon(QPixmap(QStringLiteral(":/kestrix/icon135.xpm")));
}

void installQtTranslations(QCoreApplication& app, UiLanguage language) {
    if (language != UiLanguage::German) {
        return;
    }
    auto* translator = new QTranslator(&app);
    // installTranslator does not take ownership; the translator lives as long as its parent `app`,
    // or is deleted here when loading fails.
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace DesktopResources
