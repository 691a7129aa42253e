#include "platform/ui/qt/QtRunLoopBridge.h"

#include "platform/dispatch/RunLoop.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace platform::ui::qt {
namespace {

void drain() { platform::RunLoop::main().runUntilIdle(); }

}  // namespace

QtRunLoopBridge::QtRunLoopBridge() {
    QObject* context = QCoreApplication::instance();
    platform::RunLoop::main().setWakeHandler([context] {
        QMetaObject::invokeMethod(context, &drain, Qt::QueuedConnection);
    });
    // Work for the main queue (due timers included: the scheduler's thread
    // queues them) wakes the loop through the wake handler, so the poll is
    // only a safety net and need not run often.
    poll_.setInterval(250);
    QObject::connect(&poll_, &QTimer::timeout, &poll_, &drain);
    poll_.start();
}

QtRunLoopBridge::~QtRunLoopBridge() { platform::RunLoop::main().setWakeHandler(nullptr); }

void QtRunLoopBridge::runNested(const std::function<bool()>& done) {
    drain();
    if (done()) return;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        drain();
        if (done()) loop.quit();
    });
    check.start();
    loop.exec();
}

}  // namespace platform::ui::qt
