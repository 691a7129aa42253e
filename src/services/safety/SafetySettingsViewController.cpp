/*
 * Lends a setup pane to a presenter that supplies the template. The pane asks the presenter for
 * that template at each use: loadView puts a content view into it, and secondPartyHasNewTemplate
 * has the window's container show the current one. make links the two, so a pane built by the
 * constructor alone has no tie back from its presenter. Without a presenter the pane still yields
 * a view, but has no template to show.
 */
#include "services/safety/SafetySettingsViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/window/PelwickWindowController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

std::shared_ptr<SafetySettingsViewController> SafetySettingsViewController::make(
    std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter) {
    auto pane = std::make_shared<SafetySettingsViewController>(std::move(presenter));
    // The link is made here and not in the constructor because shared_from_this works only once a
    // shared pointer owns the pane.
    if (pane->presenter_)
        pane->presenter_->setHost(std::static_pointer_cast<SafetySettingsViewController>(pane->shared_from_this()));
    return pane;
}

SafetySettingsViewController::SafetySettingsViewController(
    std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter)
    : HXSecondPartyHostViewController(), presenter_(std::move(presenter)) {
    setIdentifier(kIdentifier);
}

// Can be null, so callers check the result before using it.
std::shared_ptr<platform::ui::OnboardingTemplateView> SafetySettingsViewController::templateView() const {
    if (!presenter_) return nullptr;
    return presenter_->templateViewForContext(platform::safety::SafetySettingsContext(0));
}

void SafetySettingsViewController::setTemplateView(std::shared_ptr<platform::ui::OnboardingTemplateView>) {
    HXLogFault("Should not be attempting to set the template view on Safety Settings");
}

std::shared_ptr<platform::ui::View> SafetySettingsViewController::loadView() {
    auto content = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 560, 10});
    // Content is set only where the template has none, so a view the presenter put there stays.
    if (auto layout = templateView(); layout && !layout->contentView()) layout->setContentView(content);
    return content;
}

void SafetySettingsViewController::setAssistantNextButtonTitle(const std::string& title) {
    // The qualified name matters: a plain call would come back to this override without end.
    HXSecondPartyHostViewController::setAssistantNextButtonTitle(title);
}

void SafetySettingsViewController::setAssistantNextButtonAction(ButtonAction action) {
    HXSecondPartyHostViewController::setAssistantNextButtonAction(std::move(action));
}

void SafetySettingsViewController::secondPartySetupComplete() { HXSecondPartyHostViewController::secondPartySetupComplete(); }

void SafetySettingsViewController::secondPartyHasNewTemplate() {
    HXLog("Second party has new template for Safety Settings, refreshing template");
    // A weak pointer keeps the queued task from holding the pane alive; if the pane is gone by
    // then, nothing happens.
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak] {
        auto self = std::static_pointer_cast<SafetySettingsViewController>(weak.lock());
        if (!self) return;
        // Fetched when the task runs, not when the notice came, so after several quick notices
        // each task shows the template current at that moment.
        auto layout = self->templateView();
        auto window = self->windowController();
        if (auto container = window ? window->containerView() : nullptr; container && layout)
            container->showTemplateView(layout);
    });
}
