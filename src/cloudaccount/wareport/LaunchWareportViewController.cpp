/*
 * Shows a fixed title, message and symbol with an empty content view and Back hidden. The layout
 * is made on the first call of templateView and stored through the base class, so later calls
 * return the same one. A message set by the owner is kept under mutex_ and replaces the body text
 * when the pane is about to show.
 */
#include "cloudaccount/wareport/LaunchWareportViewController.h"

#include "app/panes/NavigateItem.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "platform/ui/View.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

LaunchWareportViewController::LaunchWareportViewController() : PelwickViewController(std::string()) {
    setIdentifier(kIdentifier);
}

std::shared_ptr<platform::ui::View> LaunchWareportViewController::loadView() {
    if (auto back = backwardNavigateItem()) back->setHidden(true);
    auto view = std::make_shared<platform::ui::View>();
    view->accessibilityIdentifier.set(kIdentifier);
    return view;
}

std::shared_ptr<platform::ui::OnboardingTemplateView> LaunchWareportViewController::templateView() const {
    if (auto existing = PelwickViewController::templateView()) return existing;
    // The method is const in the base class, but the first call has to store the layout it makes.
    auto self = const_cast<LaunchWareportViewController*>(this);
    auto made = std::make_shared<platform::ui::OnboardingTemplateView>(CirrantStrings::localized("WAREPORT_TITLE"));
    made->bodyText.set(CirrantStrings::localized("WAREPORT_MESSAGE"));
    made->setIconSymbol(kSymbol);
    made->contentLayoutStyle.set(1);
    made->setContentView(self->sharedView());
    self->setTemplateView(made);
    return made;
}

std::optional<std::string> LaunchWareportViewController::wareportMessage() const {
    std::lock_guard lock(mutex_);
    return wareportMessage_;
}

void LaunchWareportViewController::setWareportMessage(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    wareportMessage_ = std::move(message);
}

void LaunchWareportViewController::willBecomeVisible() {
    // The window shows Back whenever the earlier pane allows it; this pane never does.
    if (auto back = backwardNavigateItem()) back->setHidden(true);
    // Without a message the body keeps its present text, so setting nullopt later does not bring
    // the standard one back.
    if (auto message = wareportMessage()) templateView()->bodyText.set(*message);
}
