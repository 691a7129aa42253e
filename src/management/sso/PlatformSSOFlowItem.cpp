/*
 * Gives the single-sign-on items their shared behaviour: a pane built once through the subclass's
 * makePane(), and a blocking yes-or-no question to the registration object that counts silence as
 * no.
 */
#include "management/sso/PlatformSSOFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "management/sso/PlatformSSORegistrationViewController.h"
#include "platform/sso/RegistrationManager.h"
#include "platform/sso/SingleSignOnServiceClient.h"

#include <fmt/format.h>

PlatformSSOFlowItem::PlatformSSOFlowItem(std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager)
    : cloudConfigurationManager_(std::move(cloudConfigurationManager)) {}

std::shared_ptr<platform::sso::SingleSignOnService> PlatformSSOFlowItem::sharedService() {
    return platform::sso::SingleSignOnServiceClient::shared();
}

std::shared_ptr<PelwickViewController> PlatformSSOFlowItem::viewController() {
    // The lock is held while makePane() runs, so two first callers get the same pane; makePane()
    // must not call viewController(), as std::mutex is not recursive.
    std::lock_guard lock(mutex_);
    if (!pane_) pane_ = makePane();
    return pane_;
}

bool PlatformSSOFlowItem::askNeedsToRun(platform::sso::RegistrationManager& object) {
    auto answer = HXWaitForAnswer<bool>(kServiceWait, [&object](auto deliver) { object.needsToRun(std::move(deliver)); });
    // A false answer returns here as well; only a missing one reaches the log, where two minutes
    // reads as 120 s.
    if (answer) return *answer;
    HXLog(fmt::format("The single-sign-on registration service did not say within {} s whether {} needs to run; "
                      "it does not run",
                      std::chrono::duration_cast<std::chrono::seconds>(kServiceWait).count(), object.registration()));
    return false;
}
