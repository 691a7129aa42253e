/*
 * Reads an optional title from a property list when the component is made and turns it into a
 * template view on the first request. The title decides whether there is a template at all; the
 * view is a cache built from it, dropped when the title is replaced, after which the host is told.
 */
#include "platform/accessibility/AccessibilityOnboardingManager.h"

#include "platform/accessibility/AccessibilityOnboardingViewController.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace platform::accessibility {
namespace {

std::optional<std::string> templateTitleFromFacts() {
    auto facts = fs::readPropertyListFile(AccessibilityOnboardingManager::machineFilePath(),
                                          {.noFollow = false, .rootType = Value::Type::Dictionary});
    const Value* title = facts ? facts->find(AccessibilityOnboardingManager::kTemplateTitleKey) : nullptr;
    if (!title || !title->stringValue()) return std::nullopt;
    return *title->stringValue();
}

}  // namespace

std::filesystem::path AccessibilityOnboardingManager::machineFilePath() {
    return fs::underRoot("/var/lib/arvenel/services/accessibility.plist");
}

AccessibilityOnboardingManager::AccessibilityOnboardingManager(std::weak_ptr<AccessibilityOnboardingHost> host,
                                                               Value userInfo)
    : host_(std::move(host)),
      userInfo_(std::move(userInfo)),
      mainViewController_(std::make_shared<AccessibilityOnboardingViewController>()),
      templateTitle_(templateTitleFromFacts()) {}

std::shared_ptr<ui::OnboardingTemplateView> AccessibilityOnboardingManager::templateView() {
    if (!templateTitle_) return nullptr;
    // Built once per title, so repeated calls return the same view until replaceTemplate() drops
    // it.
    if (!template_) {
        template_ = std::make_shared<ui::OnboardingTemplateView>(*templateTitle_);
        template_->setIconSymbol("accessibility");
    }
    return template_;
}

void AccessibilityOnboardingManager::replaceTemplate(const std::string& title) {
    templateTitle_ = title;
    // Dropped before the host is told, so a host that calls templateView() from its callback gets
    // a view with the new title. If the host is gone, the title still changes.
    template_.reset();
    if (auto host = host_.lock()) host->onboardingHasNewTemplate();
}

}  // namespace platform::accessibility
