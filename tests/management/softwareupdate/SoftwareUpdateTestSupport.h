#pragma once
// A machine for the update manager's tests: a fresh root with the update
// service's script and the network state, the manual clock, the log, and a
// manager made on scripted neighbours.

#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/log/Log.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace update_test {

using platform::Value;

inline Value product(std::string title, std::initializer_list<std::pair<const std::string, Value>> more = {}) {
    platform::Dictionary fields(more);
    fields.emplace("title", std::move(title));
    fields.emplace("versionString", "15.4");
    return Value(std::move(fields));
}

class UpdateMachine : public ::testing::Test {
protected:
    UpdateMachine() {
        platform::Clock::install(clock);
        online(true);
        root.write("/etc/arvenel/system-version.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductVersion</key><string>15.0</string>"
                   "<key>ProductBuildVersion</key><string>24A335</string></dict></plist>");
    }
    ~UpdateMachine() override { platform::Clock::install(nullptr); }

    void online(bool reachable) {
        write("/var/lib/arvenel/services/network.plist", Value::dictionary({{"InternetReachable", reachable}}));
    }
    void script(Value facts) { write("/var/lib/arvenel/services/softwareupdate.plist", std::move(facts)); }
    void write(std::string_view systemPath, const Value& value) {
        std::filesystem::create_directories((root / systemPath).parent_path());
        ASSERT_TRUE(platform::fs::writePropertyListFile(root / systemPath, value));
    }

    // A manager whose neighbours answer from the fields below.
    std::shared_ptr<SoftwareUpdateManager> makeManager() {
        SoftwareUpdateManager::Neighbours n;
        // The answers outlive the test: a check may still be running on a
        // worker when the test ends.
        auto a = answers_;
        n.internetIsReachable = [a] { return a->reachable.load(); };
        n.isManaged = [a] { return a->managed.load(); };
        n.shouldSkipQuennet = [a] { return !a->demoUnit.load(); };
        n.noteDeferredMandatoryUpdateMode = [a](std::int64_t mode) { a->notedMode = mode; };
        n.noteInitialDeferredMandatoryUpdateScanFailed = [a](const auto&) { a->scanFailures++; };
        return SoftwareUpdateManager::make(std::move(n));
    }

    // Whether a log entry holds the text (faults carry their function and line first).
    bool logged(std::string_view text) const {
        for (const auto& line : log.texts())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Real time, bounded: the check runs on worker threads.
    static bool eventually(const std::function<bool()>& condition) { return testing_support::pumpUntil(condition); }

    testing_support::TempRoot root;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::log::Capture log;

private:
    struct Answers {
        std::atomic<bool> reachable{true};
        std::atomic<bool> managed{false};
        std::atomic<bool> demoUnit{false};
        std::atomic<std::int64_t> notedMode{-1};
        std::atomic<int> scanFailures{0};
    };
    std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();

protected:
    std::atomic<bool>& reachable = answers_->reachable;
    std::atomic<bool>& managed = answers_->managed;
    std::atomic<bool>& demoUnit = answers_->demoUnit;
    std::atomic<std::int64_t>& notedMode = answers_->notedMode;
    std::atomic<int>& scanFailures = answers_->scanFailures;
};

}  // namespace update_test
