#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "app/UiLanguage.h"

class QComboBox;
class QPushButton;

// The device chooser (layout 131): the found devices in a drop-down list, the first
// selected and focused; Continue takes the selected one, Finish, Esc and the close box leave
// without a choice.
class DeviceSelectionDialog final : public QDialog {
    Q_OBJECT

public:
    DeviceSelectionDialog(UiLanguage language, const QIcon& icon,
                          const std::vector<std::wstring>& entries);

    // Runs the dialog modally: the index of the chosen entry, or -1.
    int choose();

    QComboBox* deviceList() const { return list_; }
    QPushButton* continueButton() const { return continue_; }
    QPushButton* finishButton() const { return finish_; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void takeSelection();

private:
    QComboBox* list_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* finish_ = nullptr;
    int chosen_ = -1;
};
