#pragma once
// The platform's notification onboarding, as far as setup uses it: whether
// the notification-summary offer is to be shown, its view model, and the
// person's choice saved through the model (outcome 1 accepted, 2 declined).
// A stand-in scripted by the voice facts file ("SummaryOfferShown",
// "SummaryViewModel"); a saved outcome is kept by the model and logged as
// "Notification summary outcome <n> saved for <name>".
//
// Any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::voice {

class SummaryOnboardingViewModel {
public:
    explicit SummaryOnboardingViewModel(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    void saveOutcome(std::int64_t outcome);
    // 0 until an outcome was saved.
    std::int64_t savedOutcome() const { return outcome_.load(); }

private:
    std::string name_;
    std::atomic<std::int64_t> outcome_{0};
};

class NotificationSummaryOnboarding {
public:
    virtual ~NotificationSummaryOnboarding() = default;
    virtual bool shouldShowExperience(std::int64_t experience, std::int64_t client) const;
    // Nothing when the platform has no model for the experience.
    virtual std::shared_ptr<SummaryOnboardingViewModel> viewModelForExperience(std::int64_t experience) const;
};

}  // namespace platform::voice
