/*
 * Builds the whole pane in its constructor, from a title, a body naming the operating system and a
 * symbol, and adds no behaviour of its own.
 */
#include "management/softwareupdate/autoupdate/SoftwareUpdateCompleteViewController.h"

#include "management/softwareupdate/autoupdate/AutoUpdateViewController.h"
#include "management/softwareupdate/panes/SoftwareUpdateStrings.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using S = SoftwareUpdateStrings;

SoftwareUpdateCompleteViewController::SoftwareUpdateCompleteViewController() {
    setIdentifier(kIdentifier);
    auto templateView = std::make_shared<platform::ui::OnboardingTemplateView>(
        S::localized("UPDATE_AUTOMATICALLY_AND_UPDATE_INSTALLED_TITLE"),
        S::localizedFormat("UPDATE_COMPLETE_BODY", {AutoUpdateViewController::kOperatingSystemName}));
    // Title, symbol and layout value match the post-upgrade variant of AutoUpdateViewController;
    // change them in both places to keep the panes alike.
    templateView->setIconSymbol("gear.badge.checkmark");
    templateView->contentLayoutStyle.set(1);
    setTemplateView(templateView);
}
