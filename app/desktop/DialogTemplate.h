#pragma once

#include <QRect>
#include <QString>
#include <span>

#include "app/UiLanguage.h"

class QDialog;
class QWidget;

// The two dialog layouts of the updater (130, the progress dialog, and 131, the device
// chooser) as data: every control with its id, kind, texts and place in dialog units, per
// language. Dialog units follow the dialog's font as on the system the layouts were drawn
// for: a quarter of the average character width across, an eighth of the line height down.
struct ControlTemplate {
    enum class Kind { Button, DefaultButton, Label, ReadOnlyEdit, ProgressBar, DropDownList };

    int id;  // the control id; labels use the id of the control they name, negated
    Kind kind;
    const char* german;  // UTF-8; "&" marks the mnemonic
    const char* english;
    QRect germanPlace;  // x, y, width, height in dialog units
    QRect englishPlace;
};

struct DialogTemplate {
    int id;
    const char* germanCaption;
    const char* englishCaption;
    int width;  // dialog units
    int height;
    std::span<const ControlTemplate> controls;

    static const DialogTemplate& progress();
    static const DialogTemplate& deviceChooser();

    QString caption(UiLanguage language) const;
    const ControlTemplate* control(int controlId) const;
};

// The text of a control in `language`, with its "&".
QString controlText(const ControlTemplate& control, UiLanguage language);
// The same without "&", as a screen reader says it.
QString accessibleText(const ControlTemplate& control, UiLanguage language);

// Builds the template's controls on `dialog` at their places (in pixels for the dialog's
// font), names each control "control<id>" and gives it its accessible name; labels become
// the buddies of the controls they name. Returns nothing; look the controls up by name.
void buildFromTemplate(QDialog& dialog, const DialogTemplate& layout, UiLanguage language);
// The control `id` built by buildFromTemplate.
QWidget* templateControl(QDialog& dialog, int id);
