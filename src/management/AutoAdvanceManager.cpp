/*
 * Arms a delayed call, then waits for the enrollment configuration to ask for auto-advance, and at
 * that point sets the flag and hands the begin block to its queue. startAutoAdvanceAfterDelay
 * leads to timerFired, which either begins at once or leaves configurationArrived to do it when
 * the notification comes. These steps and the cancel share the timer, observer and block, which is
 * why their work runs on the manager's serial queue.
 */
#include "management/AutoAdvanceManager.h"

#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "management/CloudConfigurationManager.h"
#include "platform/notify/NotificationCenter.h"

#include <chrono>
#include <cmath>

std::shared_ptr<AutoAdvanceManager> AutoAdvanceManager::sharedManager() {
    static const std::shared_ptr<AutoAdvanceManager> manager = make(CloudConfigurationManager::sharedManager());
    return manager;
}

std::shared_ptr<AutoAdvanceManager> AutoAdvanceManager::make(
    std::shared_ptr<CloudConfigurationManagerProtocol> configuration, platform::QueuePtr queue) {
    if (!queue) queue = platform::DispatchQueue::makeSerial("AutoAdvanceManager.queue");
    return std::make_shared<AutoAdvanceManager>(Token{}, std::move(configuration), std::move(queue));
}

AutoAdvanceManager::AutoAdvanceManager(Token, std::shared_ptr<CloudConfigurationManagerProtocol> configuration,
                                       platform::QueuePtr queue)
    : configuration_(std::move(configuration)), queue_(std::move(queue)) {}

AutoAdvanceManager::~AutoAdvanceManager() {
    if (timer_) timer_->cancel();
}

void AutoAdvanceManager::startAutoAdvanceAfterDelay(double seconds, std::function<void()> beginAutoAdvance,
                                                    platform::QueuePtr queue) {
    std::weak_ptr<AutoAdvanceManager> weak = weak_from_this();
    queue_->sync([&] {
        // A start after a cancel is dropped silently, its block included.
        if (canceled_) return;
        beginBlock_ = std::move(beginAutoAdvance);
        beginQueue_ = std::move(queue);
        // A second start while armed replaces the first timer.
        if (timer_) timer_->cancel();
        // Negative delays count as zero; 1.5 seconds become 1,500,000,000 nanoseconds.
        const auto delay = std::chrono::nanoseconds(static_cast<std::int64_t>(std::max(0.0, seconds) * 1e9));
        timer_ = queue_->asyncAfter(std::chrono::duration_cast<platform::Duration>(delay), [weak] {
            if (auto self = weak.lock()) self->timerFired();
        });
    });
}

void AutoAdvanceManager::timerFired() {
    timer_.reset();
    if (canceled_) return;
    std::weak_ptr<AutoAdvanceManager> weak = weak_from_this();
    // The observer goes in before the configuration is read below, so an arrival between the two
    // steps is not missed.
    cloudConfigObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        CloudConfigurationManagerProtocol::notificationNameCloudConfigurationReceived, nullptr,
        [weak](const platform::Notification&) {
            // Delivered on the posting thread; the change itself happens on the queue.
            if (auto self = weak.lock()) self->queue_->sync([&] { self->configurationArrived(); });
        });
    if (configuration_ && configuration_->shouldAutoAdvance()) beginAutoAdvance();
}

void AutoAdvanceManager::configurationArrived() {
    if (canceled_ || shouldAutoAdvance_ || !configuration_ || !configuration_->shouldAutoAdvance()) return;
    beginAutoAdvance();
}

void AutoAdvanceManager::beginAutoAdvance() {
    cloudConfigObserver_.reset();
    shouldAutoAdvance_ = true;
    auto block = std::move(beginBlock_);
    // A moved-from std::function has an unspecified state, so it is cleared explicitly.
    beginBlock_ = nullptr;
    if (!block) return;
    auto queue = beginQueue_ ? beginQueue_ : platform::DispatchQueue::global(platform::QoS::Background);
    // The block is queued, not called here: run inline on this serial queue, a block that called
    // cancelAutoAdvance would wait for itself.
    queue->async(std::move(block));
}

void AutoAdvanceManager::cancelAutoAdvance() {
    queue_->sync([&] {
        shouldAutoAdvance_ = false;
        // Set for good, so a timer or notification already queued finds it and stops.
        canceled_ = true;
        if (timer_) {
            timer_->cancel();
            timer_.reset();
        }
        cloudConfigObserver_.reset();
        beginBlock_ = nullptr;
    });
}
