#pragma once
// The privacy notice pane: the privacy icon, animated, the title and the
// statement of the privacy pane's content, and Learn More, which opens the
// unified privacy sheet ("about" presentation) over the setup window. It
// asks nothing: Continue is always enabled. Each time it is about to show it
// sends one analytics event; each time it has shown, the icon plays again
// from its first state. Main thread only.

#include "app/panes/PelwickViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class OnboardingAnimationController;
class OnboardingPrivacyPresenter;
struct OnboardingPrivacyContentItem;
}  // namespace platform::ui

class PrivacyController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "Privacy";
    static constexpr const char* kLearnMoreButton = "PrivacyLearnMoreButton";
    static constexpr const char* kShownEvent = "corvane.arvenel.Kivora.gdpr";

    PrivacyController();

    // The texts of the items that have one, in order, joined by a blank line.
    static std::string stringFromContentList(const std::vector<platform::ui::OnboardingPrivacyContentItem>& list);

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }

    void showLearnMore();
    std::shared_ptr<platform::ui::OnboardingAnimationController> animationController() const {
        return animationController_;
    }
    // The presenter Learn More used last (nothing before).
    std::shared_ptr<platform::ui::OnboardingPrivacyPresenter> lastPresenter() const { return presenter_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void buildTemplateView();

    std::shared_ptr<platform::ui::OnboardingAnimationController> animationController_;
    std::shared_ptr<platform::ui::OnboardingPrivacyPresenter> presenter_;
};
