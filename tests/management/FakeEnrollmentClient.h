#pragma once
// The device-enrollment client as a test scripts it: the configuration and
// device facts it holds are set directly; starts, reachability changes and
// questions are counted.

#include "platform/enrollment/EnrollmentClient.h"

#include <atomic>
#include <functional>
#include <mutex>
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
        return facts;
    }
    void askWhetherActivationRecordExists() override { ++activationRecordQuestions; }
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
        configuration.setupInformation = std::move(value);
        configuration.primaryAccountPassword = std::move(password);
        set(std::move(configuration));
    }

    std::atomic<int> firstBootStarts{0}, perUserStarts{0}, available{0}, unavailable{0}, factsAsked{0},
        activationRecordQuestions{0};
    platform::Value startOptions;
    std::vector<int> enrolledPhases;
    bool enrollmentSucceeds = true;
    bool holdEnrollment = false;
    std::function<void(bool)> heldEnrollment;
    platform::enrollment::EnrollmentDeviceFacts facts;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const platform::enrollment::EnrollmentConfiguration> configuration_ =
        std::make_shared<const platform::enrollment::EnrollmentConfiguration>();
};

}  // namespace management_testing
