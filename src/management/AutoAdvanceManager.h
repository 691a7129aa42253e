#pragma once
// Unattended setup for enrolled machines: turns the configuration's
// auto-advance answer into a process-wide switch with a start delay and a
// permanent cancel.
//
// States: idle -> armed (the delay runs) -> waiting (the delay passed, the
// configuration does not ask for auto-advance yet: the manager listens for
// its arrival) -> advancing. A cancel from any state is final for the
// process. Every change happens on the serial queue "AutoAdvanceManager.queue";
// start and cancel wait for it, so neither may be called from it. The begin
// block runs once, on the caller's queue (the global background queue when
// none was given). The delay runs on the process clock.

#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "platform/dispatch/Timer.h"
#include "platform/notify/NotificationToken.h"

#include <atomic>
#include <functional>
#include <memory>

class CloudConfigurationManagerProtocol;

class AutoAdvanceManager final : public AutoAdvanceManagerProtocol,
                                 public std::enable_shared_from_this<AutoAdvanceManager> {
    struct Token {};

public:
    // The process's manager, on the process's configuration manager.
    static std::shared_ptr<AutoAdvanceManager> sharedManager();
    // `queue`: the serial queue every change happens on (a new
    // "AutoAdvanceManager.queue" when none is given).
    static std::shared_ptr<AutoAdvanceManager> make(std::shared_ptr<CloudConfigurationManagerProtocol> configuration,
                                                    platform::QueuePtr queue = nullptr);
    AutoAdvanceManager(Token, std::shared_ptr<CloudConfigurationManagerProtocol> configuration,
                       platform::QueuePtr queue);
    ~AutoAdvanceManager() override;

    void startAutoAdvanceAfterDelay(double seconds, std::function<void()> beginAutoAdvance,
                                    platform::QueuePtr queue) override;
    void cancelAutoAdvance() override;
    bool shouldAutoAdvance() const override { return shouldAutoAdvance_.load(); }

private:
    // On the manager's queue.
    void timerFired();
    void configurationArrived();
    void beginAutoAdvance();

    const std::shared_ptr<CloudConfigurationManagerProtocol> configuration_;
    const platform::QueuePtr queue_;
    std::atomic<bool> shouldAutoAdvance_{false};
    // Changed on the queue only.
    bool canceled_ = false;
    std::shared_ptr<platform::DelayedCall> timer_;
    platform::NotificationToken cloudConfigObserver_;
    std::function<void()> beginBlock_;
    platform::QueuePtr beginQueue_;
};
