/*
 * Holds the two dialog layouts as constant tables and turns them into Qt widgets.
 * buildFromTemplate converts the dialog units to pixels for the dialog's font, creates the
 * controls in table order, and then ties the labels to the controls they name. Object names made
 * from the ids are the link between the steps, and callers find the finished controls through them
 * with templateControl.
 */
#include "app/desktop/DialogTemplate.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

using Kind = ControlTemplate::Kind;

constexpr int kCancelId = 2;
constexpr int kOkId = 1;
constexpr int kProgressBarId = 1004;
constexpr int kTargetEditId = 1006;
constexpr int kStatusEditId = 1007;
constexpr int kDeviceListId = 1010;

// The English target label is wider (50 units against 32), so the edits start at 57 instead of 45
// and are narrower by the same 12: 45 + 197 and 57 + 185 both end at 242, the right edge of the
// bar and the button. Keep that sum when changing a place.
const ControlTemplate kProgressControls[] = {
    {kCancelId,
     Kind::DefaultButton,
     "A&bbbrechen",
     "&Cancel",
     {192, 59, 50, 14},
     {192, 59, 50, 14}},
    {-kTargetEditId, Kind::Label, "Zielgerät:", "Target device:", {7, 9, 32, 8}, {7, 9, 50, 8}},
    {-kStatusEditId, Kind::Label, "Status:", "Status:", {7, 22, 24, 9}, {7, 22, 24, 9}},
    // The bar has no label of its own; screen readers call it by its role and this name.
    {kProgressBarId,
     Kind::ProgressBar,
     "Fortschritt",
     "Progress",
     {7, 38, 235, 14},
     {7, 38, 235, 14}},
    {kTargetEditId, Kind::ReadOnlyEdit, "", "", {45, 9, 197, 12}, {57, 9, 185, 12}},
    {kStatusEditId, Kind::ReadOnlyEdit, "", "", {45, 22, 197, 16}, {57, 22, 185, 16}},
};

// Finish, not Continue, is the default button here, so Enter pressed in the list leaves without a
// choice.
const ControlTemplate kChooserControls[] = {
    {kCancelId, Kind::DefaultButton, "B&eenden", "&Finish", {202, 50, 48, 14}, {202, 50, 48, 14}},
    {-kDeviceListId,
     Kind::Label,
     "Es wurden mehrere Kestrix Geräte an Ihrem PC gefunden. Bitte wählen Sie das Gerät aus, für "
     "das Sie die Firmware aktualiesieren möchten:",
     "More than one Kestrix device found. Please select the device, you want to update. ",
     {7, 7, 243, 17},
     {7, 7, 243, 17}},
    // The height is that of the opened list; the closed box is one line high.
    {kDeviceListId, Kind::DropDownList, "", "", {7, 31, 243, 106}, {7, 31, 243, 106}},
    {kOkId, Kind::Button, "&Weiter", "&Continue", {148, 50, 50, 14}, {148, 50, 50, 14}},
};

// The control count is not stored separately: the span takes it from the array, which must
// therefore be defined above.
const DialogTemplate kProgress{130, "Firmware übertragen", "Update Firmware", 249,
                               80,  kProgressControls};
const DialogTemplate kChooser{131, "Kestrix Gerät auswählen", "Select Kestrix device", 257,
                              71,  kChooserControls};

QString objectNameFor(int id) { return QStringLiteral("control%1").arg(id); }

// Pixels per dialog unit for the dialog's font.
struct DialogUnits {
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        const QString alphabet =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // The average width over the 52 upper and lower case letters, kept as a fraction so that
        // rounding happens only once, in toPixels.
        across = metrics.horizontalAdvance(alphabet) / 52.0;
        down = metrics.height();
    }
    // With an average width of 8 and a line height of 16 pixels, the Cancel button at 192, 59, 50,
    // 14 becomes 384, 118, 100, 28. Position and size are rounded separately.
    QRect toPixels(const QRect& units) const {
        return QRect(qRound(units.x() * across / 4), qRound(units.y() * down / 8),
                     qRound(units.width() * across / 4), qRound(units.height() * down / 8));
    }
    double across;
    double down;
};

// The dialog is the parent and owner of the control. A new Kind needs a case here, because
// buildFromTemplate uses the result without checking for null.
QWidget* makeControl(const ControlTemplate& control, UiLanguage language, QDialog& dialog) {
    const QString text = controlText(control, language);
    switch (control.kind) {
        case Kind::Button:
        case Kind::DefaultButton: {
            auto* button = new QPushButton(text, &dialog);
            // With auto-default on, a push button that gets the focus would become the default;
            // off, the one marked DefaultButton keeps that role.
            button->setAutoDefault(false);
            button->setDefault(control.kind == Kind::DefaultButton);
            return button;
        }
        case Kind::Label: {
            auto* label = new QLabel(text, &dialog);
            // The chooser's explanation needs more than one line; its place is 17 units high, room
            // for two lines of 8.
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case Kind::ReadOnlyEdit: {
            auto* edit = new QLineEdit(&dialog);
            edit->setReadOnly(true);
            return edit;
        }
        case Kind::ProgressBar: {
            auto* bar = new QProgressBar(&dialog);
            // The same range as the positions given to moveBar, so they can be set unscaled.
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case Kind::DropDownList: {
            auto* list = new QComboBox(&dialog);
            list->setEditable(false);
            return list;
        }
    }
    return nullptr;
}

}  // namespace

const DialogTemplate& DialogTemplate::progress() { return kProgress; }

const DialogTemplate& DialogTemplate::deviceChooser() { return kChooser; }

QString DialogTemplate::caption(UiLanguage language) const {
    return QString::fromUtf8(language == UiLanguage::German ? germanCaption : englishCaption);
}

// Null when the layout has no such control; buildFromTemplate relies on that to detect a control
// without a label.
const ControlTemplate* DialogTemplate::control(int controlId) const {
    for (const ControlTemplate& c : controls) {
        if (c.id == controlId) {
            return &c;
        }
    }
    return nullptr;
}

QString controlText(const ControlTemplate& control, UiLanguage language) {
    return QString::fromUtf8(language == UiLanguage::German ? control.german : control.english);
}

QString accessibleText(const ControlTemplate& control, UiLanguage language) {
    QString text = controlText(control, language);
    // "B&eenden" becomes "Beenden". Every "&" goes, so a text that should show one would lose it
    // here.
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

void buildFromTemplate(QDialog& dialog, const DialogTemplate& layout, UiLanguage language) {
    const DialogUnits units(dialog.font());
    dialog.setWindowTitle(layout.caption(language));
    dialog.setFixedSize(units.toPixels(QRect(0, 0, layout.width, layout.height)).size());
    for (const ControlTemplate& control : layout.controls) {
        QWidget* widget = makeControl(control, language, dialog);
        widget->setObjectName(objectNameFor(control.id));
        QRect place = units.toPixels(language == UiLanguage::German ? control.germanPlace
                                                                    : control.englishPlace);
        if (control.kind == Kind::DropDownList) {
            // The table gives the height of the opened list, so the closed box takes the height
            // its style asks for.
            place.setHeight(widget->sizeHint().height());
        }
        widget->setGeometry(place);
        if (control.kind != Kind::Label) {
            // Control 1006 finds label -1006 and is called "Target device:" in English. The bar
            // 1004 and the buttons have no label and use their own text.
            const ControlTemplate* label = layout.control(-control.id);
            const QString name = label != nullptr ? accessibleText(*label, language)
                                                  : accessibleText(control, language);
            widget->setAccessibleName(name);
        }
    }
    // A second pass, because a label can stand before its control in the table: -1006 is created
    // before 1006, and its buddy would not exist yet in the first.
    for (const ControlTemplate& control : layout.controls) {
        if (control.kind == Kind::Label) {
            auto* label = dialog.findChild<QLabel*>(objectNameFor(control.id));
            label->setBuddy(templateControl(dialog, -control.id));
        }
    }
}

// Null when no control has this id.
QWidget* templateControl(QDialog& dialog, int id) {
    return dialog.findChild<QWidget*>(objectNameFor(id));
}
