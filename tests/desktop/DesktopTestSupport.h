#pragma once

// Support for the desktop front end's tests on Qt's offscreen platform: a recorder of
// accessibility events, and a script of actions on the modal dialogs as they come up.

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace kxtest {

// Records the accessibility events of the whole application while it lives (UI thread).
class AccessibilityRecorder {
public:
    struct Event {
        QPointer<QObject> object;
        QAccessible::Event type;
        QVariant value;
    };

    AccessibilityRecorder();
    ~AccessibilityRecorder();
    AccessibilityRecorder(const AccessibilityRecorder&) = delete;
    AccessibilityRecorder& operator=(const AccessibilityRecorder&) = delete;

    // The events of `type` for `object`.
    std::vector<Event> eventsFor(const QObject* object, QAccessible::Event type) const;
    void clear();

private:
    static void handle(QAccessibleEvent* event);
    QAccessible::UpdateHandler previous_;
};

// Runs each step's action on the first modal widget that its matcher accepts (once it is
// shown and its window active), in order, from the event loop of whatever dialog is running.
class ModalScript : public QObject {
public:
    struct Step {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };

    explicit ModalScript(std::vector<Step> steps);
    // All steps ran.
    bool done() const { return next_ == steps_.size(); }

private:
    void poll();

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
};

// The accessible name of `widget`.
QString accessibleName(QWidget* widget);

}  // namespace kxtest
