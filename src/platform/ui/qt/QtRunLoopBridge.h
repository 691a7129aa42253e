#pragma once
// Lets Qt's event loop drive the platform run loop: the main queue is
// drained when work arrives (the run loop's wake handler; due timers arrive
// that way too) and on a slow safety-net timer; modal
// sessions run a nested Qt event loop that keeps doing both.

#include <QObject>
#include <QTimer>

#include <functional>

namespace platform::ui::qt {

class QtRunLoopBridge : public QObject {
public:
    QtRunLoopBridge();
    ~QtRunLoopBridge() override;

    // Runs Qt's event loop (and so the run loop) until `done` holds.
    static void runNested(const std::function<bool()>& done);

private:
    QTimer poll_;
};

}  // namespace platform::ui::qt
