#pragma once
// The accessibility onboarding component (a stand-in): made with the setup
// pane that hosts it, it owns the onboarding view controller the pane shows
// and may offer a template view of its own.
//
// Its facts come from var/lib/arvenel/services/accessibility.plist under the
// root, a dictionary (set by a machine description's services.accessibility):
//
//   "TemplateTitle"   string: when set, the component offers its own template
//                     view with this title; absent, it offers none
//
// A missing or malformed file means a component without a template of its
// own. The host is held weakly. Main thread only.

#include "platform/accessibility/AccessibilityOnboardingHost.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class OnboardingTemplateView;
}

namespace platform::accessibility {

class AccessibilityOnboardingViewController;

class AccessibilityOnboardingManager {
public:
    static constexpr const char* kTemplateTitleKey = "TemplateTitle";
    static std::filesystem::path machineFilePath();

    AccessibilityOnboardingManager(std::weak_ptr<AccessibilityOnboardingHost> host, Value userInfo);

    const std::shared_ptr<AccessibilityOnboardingViewController>& mainViewController() const {
        return mainViewController_;
    }
    // The component's own template, or nothing when it offers none.
    std::shared_ptr<ui::OnboardingTemplateView> templateView();
    // Makes a new template with `title` and tells the host (a new template
    // announced by the component).
    void replaceTemplate(const std::string& title);

private:
    std::weak_ptr<AccessibilityOnboardingHost> host_;
    Value userInfo_;
    std::shared_ptr<AccessibilityOnboardingViewController> mainViewController_;
    std::optional<std::string> templateTitle_;
    std::shared_ptr<ui::OnboardingTemplateView> template_;
};

}  // namespace platform::accessibility
