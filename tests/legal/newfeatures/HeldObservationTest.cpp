// The showcase manager's reachability observation: ended by its own first
// delivery, which can run on another thread before the registering call has
// returned, it must still be gone afterwards.

#include "legal/newfeatures/HeldObservation.h"

#include "platform/notify/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(HeldObservation, AnEndThatRacesTheRegistrationStillEndsIt) {
    platform::NotificationCenter center;
    HeldObservation observation;
    std::atomic<int> deliveries{0};
    std::thread delivery;
    observation.start([&] {
        auto token = center.addObserver("Notice", nullptr, [&](const platform::Notification&) {
            ++deliveries;
            observation.end();
        });
        // The first notice comes on another thread while this call has not
        // returned yet; it is given a bounded time to end the observation
        // before the token is kept.
        std::promise<void> posted;
        auto done = posted.get_future();
        delivery = std::thread([&center, posted = std::move(posted)]() mutable {
            center.post("Notice");
            posted.set_value();
        });
        done.wait_for(200ms);
        return token;
    });
    delivery.join();
    EXPECT_EQ(deliveries.load(), 1);
    EXPECT_FALSE(observation.isHeld()) << "the end that raced the registration left the observation running";
    center.post("Notice");
    EXPECT_EQ(deliveries.load(), 1);
}

TEST(HeldObservation, EndsOnceAndCanStartAgain) {
    platform::NotificationCenter center;
    HeldObservation observation;
    int deliveries = 0;
    auto observe = [&] { return center.addObserver("Notice", nullptr, [&](const platform::Notification&) { ++deliveries; }); };
    observation.end();
    EXPECT_FALSE(observation.isHeld());
    observation.start(observe);
    observation.start(observe);  // replaces: one observer
    center.post("Notice");
    EXPECT_EQ(deliveries, 1);
    observation.end();
    center.post("Notice");
    EXPECT_EQ(deliveries, 1);
    EXPECT_FALSE(observation.isHeld());
}

}  // namespace
