/*
 * Shows the notice for one language and region, both fixed at construction, as an onboarding pane
 * whose template is built at the first request and then reused.
 */
#include "legal/safety/SafetyAndHandlingInformationViewController.h"

#include "legal/license/LegalStrings.h"
#include "legal/safety/SafetyAndHandlingInformationView.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

SafetyAndHandlingInformationViewController::SafetyAndHandlingInformationViewController(std::string language,
                                                                                       std::optional<std::string> region)
    : PelwickViewController(std::string()), language_(std::move(language)), region_(std::move(region)) {
    setIdentifier(kIdentifier);
}

std::shared_ptr<platform::ui::View> SafetyAndHandlingInformationViewController::loadView() {
    // No scrolling and no action: the notice comes without its own title and without a Done
    // button.
    return SafetyAndHandlingInformationView::make(language_, region_, false, nullptr);
}

std::shared_ptr<platform::ui::OnboardingTemplateView> SafetyAndHandlingInformationViewController::templateView() const {
    if (auto existing = PelwickViewController::templateView()) return existing;
    // The getter is const, but the first call has to load the view and store the template, hence
    // the cast.
    auto self = const_cast<SafetyAndHandlingInformationViewController*>(this);
    auto made = std::make_shared<platform::ui::OnboardingTemplateView>(LegalStrings::localized("SAFETY_AND_HANDLING_TITLE"));
    made->setIconSymbol("info.circle.text.page");
    made->contentLayoutStyle.set(1);
    made->setContentView(self->sharedView());
    self->setTemplateView(made);
    return made;
}
