/*
 * Lets the user pick one device from a list and returns its index in the caller's entries. The
 * controls come from the layout data and are found again by id; both ways out of the dialog set
 * chosen_, which choose returns after the modal loop has ended.
 */
#include "app/desktop/DeviceSelectionDialog.h"

#include <QComboBox>
#include <QPushButton>

#include "app/desktop/DialogTemplate.h"
#include "app/desktop/QtText.h"

namespace {

constexpr int kOkId = 1;
constexpr int kCancelId = 2;
constexpr int kListId = 1010;

}  // namespace

DeviceSelectionDialog::DeviceSelectionDialog(UiLanguage language, const QIcon& icon,
                                             const std::vector<std::wstring>& entries) {
    setWindowIcon(icon);
    setObjectName(QStringLiteral("dialog131"));
    buildFromTemplate(*this, DialogTemplate::deviceChooser(), language);
    list_ = qobject_cast<QComboBox*>(templateControl(*this, kListId));
    continue_ = qobject_cast<QPushButton*>(templateControl(*this, kOkId));
    finish_ = qobject_cast<QPushButton*>(templateControl(*this, kCancelId));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The position in `entries` travels as item data, so takeSelection does not depend on the
        // row order of the list.
        list_->addItem(toQString(entries[i]), static_cast<int>(i));
    }
    list_->setCurrentIndex(entries.empty() ? -1 : 0);
    connect(continue_, &QPushButton::clicked, this, &DeviceSelectionDialog::takeSelection);
    connect(finish_, &QPushButton::clicked, this, &DeviceSelectionDialog::reject);
}

void DeviceSelectionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The layout creates the Finish button first; this puts the keyboard focus on the list
    // instead.
    list_->setFocus(Qt::OtherFocusReason);
}

int DeviceSelectionDialog::choose() {
    // Reset so that a second run cannot return the choice of the first.
    chosen_ = -1;
    exec();
    return chosen_;
}

void DeviceSelectionDialog::takeSelection() {
    const int index = list_->currentIndex();
    chosen_ = index < 0 ? -1 : list_->itemData(index).toInt();
    done(QDialog::Accepted);
}

// QDialog calls reject for Esc and the close box too, so overriding it covers these along with the
// Finish button.
void DeviceSelectionDialog::reject() {
    chosen_ = -1;
    done(QDialog::Rejected);
}
