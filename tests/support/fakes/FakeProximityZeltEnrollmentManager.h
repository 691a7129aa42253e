#pragma once
// The nearby-device enrollment manager: records the broadcast, the screen's
// start and stop, the cancellation and the delegates it was given; answers
// `transition` for whether to move into enrollment (a cancellation clears
// it), known at once unless a test holds it (`holdKnown`); its observed
// properties are plain members a test sets from any thread; its template
// view is made on first request (main thread).

#include "flow/neighbours/ProximityZeltEnrollmentManagerProtocol.h"
#include "support/fakes/Fake.h"

#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace fakes {

class FakeProximityZeltEnrollmentManager : public ProximityZeltEnrollmentManagerProtocol, public Fake {
public:
    using Affinity = platform::ui::Affinity;

    void setTransitionDelegate(std::weak_ptr<ProximityZeltEnrollmentTransitionDelegate> delegate) override {
        transitionDelegate = std::move(delegate);
    }
    void startBroadcasting() override {
        ++broadcasts;
        record("startBroadcasting");
    }
    bool shouldTransitionToProximityEnrollment() const override { return transition.load(); }
    // Known at once, unless a test holds it (`holdKnown`) until knowTransition().
    void whenTransitionIsKnown(std::function<void()> known) override {
        {
            std::lock_guard lock(knownMutex);
            if (holdKnown) return waitingForKnown.push_back(std::move(known));
        }
        known();
    }
    void knowTransition(bool value) {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(knownMutex);
            transition = value;
            holdKnown = false;
            waiting.swap(waitingForKnown);
        }
        for (auto& known : waiting) known();
    }
    void setSecondPartyHost(std::weak_ptr<HXSecondPartyHost> host) override { secondPartyHost = std::move(host); }
    void setViewControllerPresentationDelegate(
        std::weak_ptr<ProximityZeltEnrollmentPresentationDelegate> delegate) override {
        presentationDelegate = std::move(delegate);
    }
    void startTemplateViewIfNeeded() override { record("startTemplateViewIfNeeded"); }
    void stopTemplateViewIfNeeded() override { record("stopTemplateViewIfNeeded"); }
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() override {
        record("templateView");
        if (!screen) screen = std::make_shared<platform::ui::OnboardingTemplateView>("Enrolling", "");
        return screen;
    }
    void userCancelled() override {
        record("userCancelled");
        transition = false;
    }

    const platform::ui::Property<bool>& isForwardNavigateItemHidden() const override { return forwardHidden; }
    const platform::ui::Property<bool>& isBackwardNavigateItemHidden() const override { return backwardHidden; }
    const platform::ui::Property<bool>& isLinkNavigateItemHidden() const override { return linkHidden; }
    const platform::ui::Property<std::optional<std::string>>& statusMessage() const override { return status; }
    const platform::ui::Property<std::optional<platform::ui::Color>>& billboardBackgroundColor() const override {
        return background;
    }

    // The nearby device asks to move on (`transition` is left as it is).
    void requestTransition() {
        if (auto delegate = transitionDelegate.lock()) delegate->proximityZeltEnrollmentManagerRequestsTransition();
    }

    int broadcasts = 0;
    std::atomic<bool> transition{false};
    std::mutex knownMutex;
    bool holdKnown = false;
    std::vector<std::function<void()>> waitingForKnown;
    platform::ui::Property<bool> forwardHidden{false, Affinity::AnyThread};
    platform::ui::Property<bool> backwardHidden{true, Affinity::AnyThread};
    platform::ui::Property<bool> linkHidden{true, Affinity::AnyThread};
    platform::ui::Property<std::optional<std::string>> status{std::nullopt, Affinity::AnyThread};
    platform::ui::Property<std::optional<platform::ui::Color>> background{std::nullopt, Affinity::AnyThread};
    std::shared_ptr<platform::ui::OnboardingTemplateView> screen;
    std::weak_ptr<ProximityZeltEnrollmentTransitionDelegate> transitionDelegate;
    std::weak_ptr<ProximityZeltEnrollmentPresentationDelegate> presentationDelegate;
    std::weak_ptr<HXSecondPartyHost> secondPartyHost;
};

}  // namespace fakes
