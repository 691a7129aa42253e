#pragma once
// The standalone safety-and-handling pane of the first-boot run: the notice
// for the chosen region in the onboarding template (title, icon), with the
// pane base's Continue and Back.

#include "app/panes/PelwickViewController.h"

#include <optional>
#include <string>

class SafetyAndHandlingInformationViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "SafetyAndHandling";

    SafetyAndHandlingInformationViewController(std::string language, std::optional<std::string> region);

    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    const std::optional<std::string>& region() const { return region_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::string language_;
    std::optional<std::string> region_;
};
