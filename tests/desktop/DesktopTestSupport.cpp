#include "tests/desktop/DesktopTestSupport.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace kxtest {
namespace {

std::vector<AccessibilityRecorder::Event>& recorded() {
    static std::vector<AccessibilityRecorder::Event> events;
    return events;
}

}  // namespace

AccessibilityRecorder::AccessibilityRecorder() {
    previous_ = QAccessible::installUpdateHandler(&AccessibilityRecorder::handle);
    // Without an assistive technology attached the platform reports accessibility as off and
    // sends no events; switch it on as a screen reader's arrival would.
    if (QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        platform->setActive(true);
    }
    recorded().clear();
}

AccessibilityRecorder::~AccessibilityRecorder() {
    QAccessible::installUpdateHandler(previous_);
    recorded().clear();
}

void AccessibilityRecorder::handle(QAccessibleEvent* event) {
    QVariant value;
    if (event->type() == QAccessible::ValueChanged) {
        value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    } else if (event->type() == QAccessible::TextUpdated) {
        value = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    }
    recorded().push_back({event->object(), event->type(), value});
}

std::vector<AccessibilityRecorder::Event> AccessibilityRecorder::eventsFor(
    const QObject* object, QAccessible::Event type) const {
    std::vector<Event> result;
    for (const Event& e : recorded()) {
        if (e.object == object && e.type == type) {
            result.push_back(e);
        }
    }
    return result;
}

void AccessibilityRecorder::clear() { recorded().clear(); }

ModalScript::ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

void ModalScript::poll() {
    if (done()) {
        timer_.stop();
        return;
    }
    // Keys reach a dialog's shortcuts (Alt+Y) only once its window is active, which on a busy
    // machine can be a while after it is shown.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && modal->isActiveWindow() &&
        steps_[next_].matches(modal)) {
        const Step step = steps_[next_++];
        step.act(modal);
    }
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface != nullptr ? iface->text(QAccessible::Name) : QString();
}

}  // namespace kxtest
