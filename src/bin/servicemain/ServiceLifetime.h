#pragma once
// How a stand-in service program waits for its end: SIGTERM or SIGINT (a
// clean stop, exit status 0), or its service losing the bus (exit status 3).
//
// Make it on the main thread before the service starts any thread: it blocks
// SIGTERM, SIGINT and SIGUSR1 for the threads made after it, so the signals
// are taken only by runUntilStopped, never by a handler on some other
// thread. The service's disconnected handler wakes it with SIGUSR1.

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>

class ServiceLifetime {
public:
    ServiceLifetime();

    // For the service's setDisconnectedHandler (called on any thread).
    std::function<void()> disconnectedHandler() const;

    // Waits for the end, stops `service`, and answers the exit status.
    template <typename Service>
    int runUntilStopped(Service& service) {
        waitForSignal();
        service.stop();
        return exitStatus();
    }

private:
    void waitForSignal();
    int exitStatus() const;

    sigset_t signals_;
    // Shared with the handler, which may outlive this object on a service thread.
    std::shared_ptr<std::atomic<bool>> dropped_ = std::make_shared<std::atomic<bool>>(false);
};
