/*
 * Lets a hosted component drive the pane's buttons, texts and navigation. The component stores
 * actions through the setters, and a later navigation request runs the stored one, unless a menu
 * is enabled for that button, in which case the base class handles the request. With neither, the
 * request is still answered through a default path. The stored actions and the spinner pointer
 * share one mutex, held only while they are copied or replaced. Template texts, the Back button's
 * state and a new template are applied on the main thread.
 */
#include "app/panes/HXSecondPartyHostViewController.h"

#include "app/panes/HXUIUtilities.h"
#include "app/panes/NavigateItem.h"
#include "app/window/PelwickWindowController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <cstdio>

namespace {

// The member pointer chooses which text of the template is set, so title and body share this code.
// An absent text becomes an empty string and thus clears what was shown; without a template the
// call does nothing.
void setTemplateText(const std::shared_ptr<platform::ui::OnboardingTemplateView>& view,
                     platform::ui::Property<std::string> platform::ui::OnboardingTemplateView::*property,
                     const std::optional<std::string>& text) {
    if (!view) return;
    // The closure owns a share of the view and a copy of the text, so both stay valid until it has
    // run.
    auto apply = [view, property, value = text.value_or(std::string())] { ((*view).*property).set(value); };
    // The template is a view: it changes on the main thread.
    platform::onMainThread(apply);
}

}  // namespace

// MARK: - Stored actions

void HXSecondPartyHostViewController::setAction(ButtonAction& slot, ButtonAction action) {
    // `slot` must be one of this object's own action fields, since the lock protects nothing else.
    std::lock_guard lock(actionsMutex_);
    slot = std::move(action);
}

// Returns a copy so that callers can run the action after the lock is released. The action may
// then replace or clear the stored one without waiting on a mutex its own thread holds.
HXSecondPartyHost::ButtonAction HXSecondPartyHostViewController::action(const ButtonAction& slot) const {
    std::lock_guard lock(actionsMutex_);
    return slot;
}

HXSecondPartyHost::ButtonAction HXSecondPartyHostViewController::nextButtonAction() const { return action(nextButtonAction_); }
HXSecondPartyHost::ButtonAction HXSecondPartyHostViewController::previousButtonAction() const {
    return action(previousButtonAction_);
}
HXSecondPartyHost::ButtonAction HXSecondPartyHostViewController::alternateButtonAction() const {
    return action(alternateButtonAction_);
}
HXSecondPartyHost::ButtonAction HXSecondPartyHostViewController::cancelButtonAction() const {
    return action(cancelButtonAction_);
}

// MARK: - HXSecondPartyHost

void HXSecondPartyHostViewController::setAssistantPreviousButtonEnabled(bool enabled) {
    // The queued block holds the pane weakly: it does not prolong the pane's life, and the update
    // is dropped if the pane is gone by then.
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, enabled] {
        if (auto strong = std::static_pointer_cast<HXSecondPartyHostViewController>(weak.lock()))
            strong->applyPreviousButtonEnabled(enabled);
    });
}

// Back is either shown and enabled or hidden and disabled, never a mixture. A request to enable it
// counts only if there is somewhere to go: with no stored action and no window controller,
// `enabled` true still hides the button.
void HXSecondPartyHostViewController::applyPreviousButtonEnabled(bool enabled) {
    auto item = backwardNavigateItem();
    if (!item) return;
    auto controller = windowController();
    // Checked when the queued block runs, so an action stored after the request but before this
    // point counts.
    const bool canGoBack = static_cast<bool>(previousButtonAction()) || (controller && controller->allowedToNavigateBack());
    const bool show = enabled && canGoBack;
    item->setEnabled(show);
    item->setHidden(!show);
}

void HXSecondPartyHostViewController::setAssistantPreviousButtonTitle(const std::string&) {
    // The Back button shows only its arrow.
}

void HXSecondPartyHostViewController::setAssistantPreviousButtonAction(ButtonAction action) {
    // Must be read before the move below, which leaves `action` in an unspecified state.
    const bool cleared = !action;
    setAction(previousButtonAction_, std::move(action));
    // Without its own action the button depends on whether the window allows going back, so its
    // state is worked out again. Storing a real action does not refresh the button; that takes a
    // call to setAssistantPreviousButtonEnabled.
    if (cleared) setAssistantPreviousButtonEnabled(true);
}

void HXSecondPartyHostViewController::setAssistantNextButtonHidden(bool hidden) {
    if (auto item = forwardNavigateItem()) item->setHidden(hidden);
}

void HXSecondPartyHostViewController::setAssistantNextButtonEnabled(bool enabled) {
    if (auto item = forwardNavigateItem()) item->setEnabled(enabled);
}

void HXSecondPartyHostViewController::setAssistantNextButtonTitle(const std::string& title) {
    if (auto item = forwardNavigateItem()) item->setTitle(title);
}

void HXSecondPartyHostViewController::setAssistantNextButtonAction(ButtonAction action) {
    setAction(nextButtonAction_, std::move(action));
}

void HXSecondPartyHostViewController::setAssistantAlternateButtonHidden(bool hidden) {
    if (auto item = alternateNavigateItem()) item->setHidden(hidden);
}

void HXSecondPartyHostViewController::setAssistantAlternateButtonTitle(const std::string& title) {
    if (auto item = alternateNavigateItem()) item->setTitle(title);
}

void HXSecondPartyHostViewController::setAssistantAlternateButtonAction(ButtonAction action) {
    setAction(alternateButtonAction_, std::move(action));
}

void HXSecondPartyHostViewController::setAssistantCancelButtonHidden(bool hidden) {
    if (auto item = cancelNavigateItem()) item->setHidden(hidden);
}

void HXSecondPartyHostViewController::setAssistantCancelButtonTitle(const std::string& title) {
    if (auto item = cancelNavigateItem()) item->setTitle(title);
}

void HXSecondPartyHostViewController::setAssistantCancelButtonAction(ButtonAction action) {
    setAction(cancelButtonAction_, std::move(action));
}

void HXSecondPartyHostViewController::setAssistantWindowTitle(const std::optional<std::string>& title) {
    setTemplateText(templateView(), &platform::ui::OnboardingTemplateView::title, title);
}

void HXSecondPartyHostViewController::setAssistantWindowDescription(const std::optional<std::string>& description) {
    setTemplateText(templateView(), &platform::ui::OnboardingTemplateView::bodyText, description);
}

void HXSecondPartyHostViewController::setAssistantControlsEnabled(bool enabled) { setControlsEnabled(enabled); }

// The Next action is dropped before the pane moves on, so a later forward request cannot run an
// action of the component that has finished.
void HXSecondPartyHostViewController::secondPartySetupComplete() {
    setAction(nextButtonAction_, nullptr);
    goToNextPane();
}

// Only writes a fixed line to standard error; replacing the template is the work of
// showNewTemplate.
void HXSecondPartyHostViewController::secondPartyHasNewTemplate() { std::fprintf(stderr, "%s\n", kNewTemplateLine); }

// `build` runs on the main thread, and only if the pane still exists by then. The pane takes the
// result first, then the window's container shows it; a null result still reaches setTemplateView
// but is not passed to the container.
void HXSecondPartyHostViewController::showNewTemplate(
    std::function<std::shared_ptr<platform::ui::OnboardingTemplateView>()> build) {
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, build = std::move(build)] {
        auto self = std::static_pointer_cast<HXSecondPartyHostViewController>(weak.lock());
        if (!self) return;
        auto layout = build();
        self->setTemplateView(layout);
        auto window = self->windowController();
        if (auto container = window ? window->containerView() : nullptr; container && layout)
            container->showTemplateView(layout);
    });
}

// MARK: - Requests

bool HXSecondPartyHostViewController::runStoredAction(const ButtonAction& slot, NavigationHandler& handler) {
    // Runs a copy of the action outside the lock, then answers the handler with false, where the
    // default forward and backward paths answer with true. When nothing is stored it returns false
    // and leaves the handler untouched, so the caller can still pass it on and must see that it is
    // answered.
    auto stored = action(slot);
    if (!stored) return false;
    stored();
    if (handler) handler(*this, false);
    return true;
}

// An enabled menu comes first, then the component's stored action, then the default answer.
// Exactly one of the three receives the request, so the action does not run while the menu is
// enabled.
void HXSecondPartyHostViewController::forwardPaneWithHandler(NavigationHandler handler) {
    if (menuEnabledForButton(PelwickNavigateButton::Forward)) {
        PelwickViewController::forwardPaneWithHandler(std::move(handler));
        return;
    }
    if (runStoredAction(nextButtonAction_, handler)) return;
    forwardFromSecondPartyWithHandler(std::move(handler));
}

// Follows the same order of choice as the forward request, with the Back menu and the
// previous-button action.
void HXSecondPartyHostViewController::backwardPaneWithHandler(NavigationHandler handler) {
    if (menuEnabledForButton(PelwickNavigateButton::Back)) {
        PelwickViewController::backwardPaneWithHandler(std::move(handler));
        return;
    }
    if (runStoredAction(previousButtonAction_, handler)) return;
    backwardFromSecondPartyWithHandler(std::move(handler));
}

void HXSecondPartyHostViewController::alternatePaneWithHandler(NavigationHandler handler) {
    if (!menuEnabledForButton(PelwickNavigateButton::Alternate) && runStoredAction(alternateButtonAction_, handler))
        return;
    // With neither a menu nor an action the request is still answered, as
    // every pane answers it; the window keeps its buttons disabled until then.
    PelwickViewController::alternatePaneWithHandler(std::move(handler));
}

// The menu test stands first so that an enabled menu keeps the stored action from running at all.
// The base class takes the request both when there is a menu and when no action is stored.
void HXSecondPartyHostViewController::cancelPaneWithHandler(NavigationHandler handler) {
    if (!menuEnabledForButton(PelwickNavigateButton::Cancel) && runStoredAction(cancelButtonAction_, handler)) return;
    PelwickViewController::cancelPaneWithHandler(std::move(handler));
}

// The default when the component has stored no Next action: the handler is answered at once with
// true. An empty handler is allowed.
void HXSecondPartyHostViewController::forwardFromSecondPartyWithHandler(NavigationHandler handler) {
    if (handler) handler(*this, true);
}

void HXSecondPartyHostViewController::backwardFromSecondPartyWithHandler(NavigationHandler handler) {
    if (handler) handler(*this, true);
}

// MARK: - Status and spinner

void HXSecondPartyHostViewController::disableControlsAndShowSpinnerWithStatus(const std::string& status) {
    // A pane without a window controller or container has nothing to disable, and the call then
    // does nothing.
    auto controller = windowController();
    auto container = controller ? controller->containerView() : nullptr;
    if (container) container->disableControls(status, kSpinnerDelay);
}

void HXSecondPartyHostViewController::enableControlsAndHideSpinner() {
    auto controller = windowController();
    auto container = controller ? controller->containerView() : nullptr;
    if (container) container->setControlsEnabled(true);
}

// Hands out a shared pointer copied under the lock, so the caller's indicator stays alive even if
// setSpinner replaces it meanwhile.
std::shared_ptr<platform::ui::ProgressIndicator> HXSecondPartyHostViewController::spinner() const {
    std::lock_guard lock(actionsMutex_);
    return spinner_;
}

void HXSecondPartyHostViewController::setSpinner(std::shared_ptr<platform::ui::ProgressIndicator> spinner) {
    std::lock_guard lock(actionsMutex_);
    spinner_ = std::move(spinner);
}

// Works on one copy of the pointer, so all the steps act on the same indicator even if setSpinner
// is called in between. The indicator leaves its present parent before it is centred in the pane's
// own view, and starts only once it is in place.
void HXSecondPartyHostViewController::switchToIndeterminateMode() {
    auto indicator = spinner();
    if (!indicator) return;
    indicator->removeFromSuperview();
    HXUIUtilities::setCenteredView(view(), indicator);
    indicator->startAnimation();
}
