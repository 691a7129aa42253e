#pragma once
// What the collector tests share: a recorder of the events handed to the
// analytics event service, and a fixture with a manual clock, a log capture
// and a collector of its own that sends to the recorder.

#include "daemons/HXAnalyticsManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace daemons_testing {

struct SentEvent {
    std::string name;
    platform::Value payload;
};

class EventRecorder {
public:
    void add(const std::string& name, const platform::Value& payload) {
        std::lock_guard lock(mutex_);
        events_.push_back({name, payload});
    }
    std::vector<SentEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const SentEvent& event : events()) found.push_back(event.name);
        return found;
    }
    // The payloads of the events sent under `name`, in order.
    std::vector<platform::Value> payloads(const std::string& name) const {
        std::vector<platform::Value> found;
        for (const SentEvent& event : events())
            if (event.name == name) found.push_back(event.payload);
        return found;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    HXAnalyticsManager::Sender sender() {
        return [this](const std::string& name, const platform::Value& payload) { add(name, payload); };
    }

private:
    mutable std::mutex mutex_;
    std::vector<SentEvent> events_;
};

// Whether `payload` holds every entry of `subset` with the same value.
inline ::testing::AssertionResult holdsEntries(const platform::Value& payload, const platform::Value& subset) {
    for (const auto& [key, value] : *subset.dictionaryValue()) {
        const platform::Value* found = payload.find(key);
        if (!found) return ::testing::AssertionFailure() << "no \"" << key << "\" in " << payload.description();
        if (*found != value)
            return ::testing::AssertionFailure()
                   << "\"" << key << "\" is " << found->description() << ", not " << value.description();
    }
    return ::testing::AssertionSuccess();
}

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Clock::install(clock); }
    void TearDown() override { platform::Clock::install(nullptr); }

    // A collector of its own for the run described by the launch information.
    std::shared_ptr<HXAnalyticsManager> makeCollector(std::uint64_t primary, std::uint64_t secondary,
                                                      std::uint64_t reason = 0) {
        auto collector = HXAnalyticsManager::create(recorder.sender());
        collector->setDrummetLaunchInformation(primary, secondary, reason);
        return collector;
    }
    // Waits until the collector's queue has run what was noted so far.
    static void drain(HXAnalyticsManager& collector) { collector.messageQueue()->sync([] {}); }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::log::Capture log;
    EventRecorder recorder;
};

}  // namespace daemons_testing
