/*
 * Blocks the stop signals and collects them with sigwait, so a requested stop and a lost bus both
 * arrive as signals and only the dropped flag tells them apart.
 */
#include "ServiceLifetime.h"

#include <pthread.h>
#include <unistd.h>

ServiceLifetime::ServiceLifetime() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

std::function<void()> ServiceLifetime::disconnectedHandler() const {
    return [dropped = dropped_] {
        // Set before the signal is sent, so the woken thread finds it when choosing the exit
        // status.
        dropped->store(true);
        ::kill(::getpid(), SIGUSR1);
    };
}

void ServiceLifetime::waitForSignal() {
    int signal = 0;
    sigwait(&signals_, &signal);
}

int ServiceLifetime::exitStatus() const { return dropped_->load() ? 3 : 0; }
