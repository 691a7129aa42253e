#pragma once
// The age-range safety-settings flow's context and presenter, as setup sees
// them. The stand-ins are scripted by the root's
// "var/lib/arvenel/services/safety-settings.plist" (read at every call):
//
//   AgeRange       the user's age range: 0 unknown, 1 and 2 under age, 3
//                  adult (the default, also for a missing file)
//   Present        whether the flow must be presented (default NO)
//   DecisionError  an error domain: the decision answers that error
//   Applied        whether finishing the flow applies protective settings
//                  (default NO)
//   FinishError    an error domain: finishing the flow reports that error
//
// The presented flow is one screen: a template naming the age range, and
// Continue, which finishes it. The presenter draws into its host (the pane
// that shows it) through SafetySettingsHost.
//
// Threads: the presenter's test answers on the caller's thread; its delegate
// is told on the main thread when a flow finishes. The template and the
// host's calls are for the main thread.

#include "platform/foundation/Error.h"

#include <string>

#include <functional>
#include <memory>
#include <optional>

namespace platform::ui {
class OnboardingTemplateView;
}

namespace platform::safety {

inline constexpr const char* kSafetySettingsServiceFile = "/var/lib/arvenel/services/safety-settings.plist";

// The user's age range: 0 unknown, 1 and 2 under age, 3 adult.
class SafetySettingsContext {
public:
    explicit SafetySettingsContext(int flowType = 0) : flowType_(flowType) {}
    virtual ~SafetySettingsContext() = default;
    int flowType() const { return flowType_; }
    virtual long userAgeRange() const;

private:
    int flowType_;
};

struct SafetySettingsResult {
    bool isSafetySettingsApplied = false;
};

class SafetySettingsPresenterDelegate {
public:
    virtual ~SafetySettingsPresenterDelegate() = default;
    virtual void safetySettingsDidFinish(const std::optional<SafetySettingsResult>& result,
                                         const std::optional<Error>& error) = 0;
};

// What the presented flow needs of the pane that shows it.
class SafetySettingsHost {
public:
    virtual ~SafetySettingsHost() = default;
    virtual void setAssistantNextButtonTitle(const std::string& title) = 0;
    virtual void setAssistantNextButtonAction(std::function<void()> action) = 0;
    // The flow has finished: the host moves on.
    virtual void secondPartySetupComplete() = 0;
    // The flow replaced its template.
    virtual void secondPartyHasNewTemplate() = 0;
};

class SafetySettingsPresenter : public std::enable_shared_from_this<SafetySettingsPresenter> {
public:
    using Decision = std::function<void(std::optional<bool> present, std::optional<Error> error)>;

    explicit SafetySettingsPresenter(std::shared_ptr<SafetySettingsContext> context) : context_(std::move(context)) {}
    virtual ~SafetySettingsPresenter() = default;

    const std::shared_ptr<SafetySettingsContext>& context() const { return context_; }
    void setDelegate(std::weak_ptr<SafetySettingsPresenterDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<SafetySettingsPresenterDelegate> delegate() const { return delegate_.lock(); }

    void setHost(std::weak_ptr<SafetySettingsHost> host) { host_ = std::move(host); }

    // Whether the flow must be presented for `context`: an answer or an error.
    virtual void shouldPresent(const SafetySettingsContext& context, Decision decision);
    // The flow's current screen for `context` (the same view until the flow
    // moves on); gives the host its Continue action. Main thread.
    virtual std::shared_ptr<ui::OnboardingTemplateView> templateViewForContext(const SafetySettingsContext& context);
    // Ends the flow as Continue does: the delegate hears the result, then
    // the host moves on. Main thread.
    void finish();

private:
    std::shared_ptr<SafetySettingsContext> context_;
    std::weak_ptr<SafetySettingsPresenterDelegate> delegate_;
    std::weak_ptr<SafetySettingsHost> host_;
    std::shared_ptr<ui::OnboardingTemplateView> template_;
};

}  // namespace platform::safety
