#pragma once
// The device-enrollment client as a test scripts it: the configuration and
// device facts it holds are set directly; starts, reachability changes and
// questions are counted. The facts are known from the start unless a test
// holds them (`holdFacts`) until knowFacts().

#include "platform/enrollment/EnrollmentClient.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace management_testing {

class FakeEnrollmentClient : public platform::enrollment::EnrollmentClient {
public:
    void startForFirstBoot() override { ++firstBootStarts; }
    void startForPerUserRun(const platform::Value& options) override {
        std::lock_guard lock(mutex_);
        ++perUserStarts;
        startOptions = options;
    }
    void networkBecameAvailable() override { ++available; }
    void networkBecameUnavailable() override { ++unavailable; }
    std::shared_ptr<const platform::enrollment::EnrollmentConfiguration> configuration() const override {
        std::lock_guard lock(mutex_);
        return configuration_;
    }
    platform::enrollment::EnrollmentDeviceFacts deviceFacts() override {
        ++factsAsked;
        std::lock_guard lock(mutex_);
        return holdFacts ? platform::enrollment::EnrollmentDeviceFacts{} : facts;
    }
    bool hasDeviceFacts() const override {
        std::lock_guard lock(mutex_);
        return !holdFacts;
    }
    void whenDeviceFactsKnown(std::function<void()> known) override {
        {
            std::lock_guard lock(mutex_);
            if (holdFacts) return factsWaiters_.push_back(std::move(known));
        }
        known();
    }
    // The held facts come (`facts` as set), from another thread as the bus's would.
    void knowFacts() {
        std::vector<std::function<void()>> waiters;
        {
            std::lock_guard lock(mutex_);
            holdFacts = false;
            waiters.swap(factsWaiters_);
        }
        std::thread([&] {
            for (auto& known : waiters) known();
        }).join();
    }
    void askWhetherActivationRecordExists() override { ++activationRecordQuestions; }
    // Ended at once, unless a test holds the fetch (`holdFetch`) until endFetch().
    void whenConfigurationFetchEnded(std::function<void()> ended) override {
        {
            std::lock_guard lock(mutex_);
            if (holdFetch) return fetchWaiters_.push_back(std::move(ended));
        }
        ended();
    }
    // The held fetch ends with `configuration`, on another thread as the client's queue would.
    void endFetch(platform::enrollment::EnrollmentConfiguration configuration) {
        std::vector<std::function<void()>> waiters;
        {
            std::lock_guard lock(mutex_);
            configuration_ = std::make_shared<const platform::enrollment::EnrollmentConfiguration>(std::move(configuration));
            holdFetch = false;
            waiters.swap(fetchWaiters_);
        }
        std::thread([&] {
            for (auto& ended : waiters) ended();
        }).join();
    }
    // Completing an enrollment: the phases asked, in order; answers
    // `enrollmentSucceeds` at once, or keeps the reply while `holdEnrollment`.
    void completeEnrollment(int phase, std::function<void(bool)> reply) override {
        std::unique_lock lock(mutex_);
        enrolledPhases.push_back(phase);
        if (holdEnrollment) {
            heldEnrollment = std::move(reply);
            return;
        }
        const bool succeeds = enrollmentSucceeds;
        lock.unlock();
        reply(succeeds);
    }

    // The accounts made by hand, by UUID, in order.
    void recordManualAccountCreation(const std::string& uuid) override {
        std::lock_guard lock(mutex_);
        manualAccounts.push_back(uuid);
    }
    std::vector<std::string> recordedManualAccounts() const {
        std::lock_guard lock(mutex_);
        return manualAccounts;
    }

    void set(platform::enrollment::EnrollmentConfiguration configuration) {
        std::lock_guard lock(mutex_);
        configuration_ = std::make_shared<const platform::enrollment::EnrollmentConfiguration>(std::move(configuration));
    }
    // A configuration whose cloud configuration / setup information is `value`.
    void setCloudConfiguration(platform::Value value) {
        platform::enrollment::EnrollmentConfiguration configuration;
        configuration.cloudConfiguration = std::move(value);
        set(std::move(configuration));
    }
    void setSetupInformation(platform::Value value, std::optional<platform::Secret> password = std::nullopt) {
        platform::enrollment::EnrollmentConfiguration configuration;
        // The users' passwords arrive apart from the record, as the service sends them.
        configuration.managementUserSecrets = platform::enrollment::EnrollmentConfiguration::takeUserSecrets(value);
        configuration.setupInformation = std::move(value);
        configuration.primaryAccountPassword = std::move(password);
        set(std::move(configuration));
    }

    std::atomic<int> firstBootStarts{0}, perUserStarts{0}, available{0}, unavailable{0}, factsAsked{0},
        activationRecordQuestions{0};
    platform::Value startOptions;
    std::vector<int> enrolledPhases;
    std::vector<std::string> manualAccounts;
    bool enrollmentSucceeds = true;
    bool holdEnrollment = false;
    std::function<void(bool)> heldEnrollment;
    platform::enrollment::EnrollmentDeviceFacts facts;
    bool holdFacts = false;
    bool holdFetch = false;

private:
    std::vector<std::function<void()>> factsWaiters_;
    std::vector<std::function<void()>> fetchWaiters_;
    mutable std::mutex mutex_;
    std::shared_ptr<const platform::enrollment::EnrollmentConfiguration> configuration_ =
        std::make_shared<const platform::enrollment::EnrollmentConfiguration>();
};

}  // namespace management_testing
