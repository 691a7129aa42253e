/*
 * Holds the state and default behaviour that panes share. A press on a navigation button arrives
 * through one of four request methods, which all lead to answerRequest: it checks the button's
 * menu, pops it up if enabled, and tells the handler whether to navigate. One non-recursive mutex
 * guards the properties and is held just for the copy or the store, so other methods call the
 * getters and then work unlocked. Buttons are not kept here but found through the window
 * controller when needed, so menu set-up needs a controller with a container.
 */
#include "app/panes/PelwickViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickButtonMenu.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {


// Back and forward items name the same image, "next", and differ in title and forward flag. A text
// missing from the table leaves the title empty.
std::shared_ptr<NavigateItem> makeBackItem() {
    auto item = std::make_shared<NavigateItem>();
    item->setForward(false);
    item->setTitle(PelwickStrings::localizedOrEmpty("BACK_BUTTON"));
    item->setImageName("next");
    item->setFlipImageBasedOnRTL(true);
    return item;
}

std::shared_ptr<NavigateItem> makeForwardItem() {
    auto item = std::make_shared<NavigateItem>();
    item->setForward(true);
    item->setTitle(PelwickStrings::localizedOrEmpty("CONTINUE_BUTTON"));
    item->setImageName("next");
    item->setFlipImageBasedOnRTL(true);
    return item;
}

// Base of the alternate and cancel items: untitled and hidden, so a pane that wants one must title
// and unhide it, or set its own item.
std::shared_ptr<NavigateItem> makeHiddenItem(std::string imageName) {
    auto item = std::make_shared<NavigateItem>();
    item->setTitle({});
    item->setImageName(std::move(imageName));
    item->setHidden(true);
    return item;
}

// The styled title of a menu button: the title, a blank and a downward chevron
// in the standard text colour.
platform::ui::StyledText chevronTitle(const std::string& title) {
    platform::ui::StyledText text(title);
    text.append(" ");
    // Plain-text fallback, kept when there is no current application or its catalogue lacks the
    // symbol, so the title still ends in a chevron.
    std::string glyph = "\u2304";
    if (auto* app = platform::ui::Application::current()) {
        if (auto symbol = app->images().symbol("chevron.down", 13)) glyph = symbol->glyph();
    }
    platform::ui::TextAttributes chevron;
    chevron.fontSize = 13;
    chevron.color = platform::ui::Color::system(platform::ui::SystemColor::Text);
    text.append(glyph, chevron);
    return text;
}

}  // namespace

// The default items go straight into their members rather than through the setters, so
// navigateItemReplaced is not emitted for them.
PelwickViewController::PelwickViewController(std::string nibName)
    : platform::ui::ViewController(std::move(nibName)),
      backwardItem_(makeBackItem()),
      forwardItem_(makeForwardItem()),
      alternateItem_(makeHiddenItem("moreInfo")),
      cancelItem_(makeHiddenItem(std::string())) {}

PelwickViewController::~PelwickViewController() = default;

// MARK: - Requests

void PelwickViewController::answerRequest(PelwickNavigateButton button, NavigationHandler& handler) {
    // Read once and reused for the handler, which gets true to navigate and false when the menu is
    // enabled. An enabled menu stops navigation even if no button is found to show it under.
    const bool menuEnabled = menuEnabledForButton(button);
    if (menuEnabled) showMenuForButton(button);
    if (handler) handler(*this, !menuEnabled);
}

void PelwickViewController::forwardPaneWithHandler(NavigationHandler handler) {
    answerRequest(PelwickNavigateButton::Forward, handler);
}

void PelwickViewController::backwardPaneWithHandler(NavigationHandler handler) {
    answerRequest(PelwickNavigateButton::Back, handler);
}

void PelwickViewController::alternatePaneWithHandler(NavigationHandler handler) {
    answerRequest(PelwickNavigateButton::Alternate, handler);
}

void PelwickViewController::cancelPaneWithHandler(NavigationHandler handler) {
    answerRequest(PelwickNavigateButton::Cancel, handler);
}

// MARK: - Properties

std::string PelwickViewController::identifier() const {
    std::lock_guard lock(mutex_);
    return identifier_;
}

void PelwickViewController::setIdentifier(std::string identifier) {
    std::lock_guard lock(mutex_);
    identifier_ = std::move(identifier);
}

std::string PelwickViewController::logicalSection() const {
    std::lock_guard lock(mutex_);
    return logicalSection_;
}

void PelwickViewController::setLogicalSection(std::string section) {
    std::lock_guard lock(mutex_);
    logicalSection_ = std::move(section);
}

// The lock covers the pointer, not the view: the returned shared pointer keeps the view alive
// after a replacement, but calls on the view run outside this mutex.
std::shared_ptr<platform::ui::OnboardingTemplateView> PelwickViewController::templateView() const {
    std::lock_guard lock(mutex_);
    return templateView_;
}

void PelwickViewController::setTemplateView(std::shared_ptr<platform::ui::OnboardingTemplateView> templateView) {
    std::lock_guard lock(mutex_);
    templateView_ = std::move(templateView);
}

// Common path of the four item setters. `slot` must be one of this object's item members, since
// mutex_ guards its reading and writing.
void PelwickViewController::setItem(std::shared_ptr<NavigateItem>& slot, std::shared_ptr<NavigateItem> item,
                                    PelwickNavigateButton button) {
    {
        std::lock_guard lock(mutex_);
        // Items compare by pointer: setting the one already held sends no signal, while a distinct
        // item with equal contents counts as new.
        if (slot == item) return;
        slot = std::move(item);
    }
    // Emitted after the lock is released: a listener that reads the new item through a getter
    // takes the same mutex and could deadlock if it were still held.
    navigateItemReplaced.emit(button);
}

std::shared_ptr<NavigateItem> PelwickViewController::forwardNavigateItem() const {
    std::lock_guard lock(mutex_);
    return forwardItem_;
}

void PelwickViewController::setForwardNavigateItem(std::shared_ptr<NavigateItem> item) {
    setItem(forwardItem_, std::move(item), PelwickNavigateButton::Forward);
}

std::shared_ptr<NavigateItem> PelwickViewController::backwardNavigateItem() const {
    std::lock_guard lock(mutex_);
    return backwardItem_;
}

void PelwickViewController::setBackwardNavigateItem(std::shared_ptr<NavigateItem> item) {
    setItem(backwardItem_, std::move(item), PelwickNavigateButton::Back);
}

std::shared_ptr<NavigateItem> PelwickViewController::alternateNavigateItem() const {
    std::lock_guard lock(mutex_);
    return alternateItem_;
}

void PelwickViewController::setAlternateNavigateItem(std::shared_ptr<NavigateItem> item) {
    setItem(alternateItem_, std::move(item), PelwickNavigateButton::Alternate);
}

std::shared_ptr<NavigateItem> PelwickViewController::cancelNavigateItem() const {
    std::lock_guard lock(mutex_);
    return cancelItem_;
}

void PelwickViewController::setCancelNavigateItem(std::shared_ptr<NavigateItem> item) {
    setItem(cancelItem_, std::move(item), PelwickNavigateButton::Cancel);
}

bool PelwickViewController::controlsEnabled() const {
    std::lock_guard lock(mutex_);
    return controlsEnabled_;
}

// Just stores the flag: no signal is emitted and no button is touched here, so a change is seen by
// reading controlsEnabled().
void PelwickViewController::setControlsEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    controlsEnabled_ = enabled;
}

// Null before a controller is set and after it is destroyed, so callers test the result. While
// held, the returned pointer keeps the controller alive.
std::shared_ptr<PelwickWindowController> PelwickViewController::windowController() const {
    std::lock_guard lock(mutex_);
    return windowController_.lock();
}

void PelwickViewController::setWindowController(const std::shared_ptr<PelwickWindowController>& controller) {
    std::lock_guard lock(mutex_);
    windowController_ = controller;
}

std::shared_ptr<SetupStateManager> PelwickViewController::setupStateManager() const {
    std::lock_guard lock(mutex_);
    return setupStateManager_;
}

void PelwickViewController::setSetupStateManager(std::shared_ptr<SetupStateManager> state) {
    std::lock_guard lock(mutex_);
    setupStateManager_ = std::move(state);
}

std::shared_ptr<PelwickManager> PelwickViewController::manager() const {
    std::lock_guard lock(mutex_);
    return manager_;
}

void PelwickViewController::setManager(std::shared_ptr<PelwickManager> manager) {
    std::lock_guard lock(mutex_);
    manager_ = std::move(manager);
}

std::string PelwickViewController::shieldText() const {
    std::lock_guard lock(mutex_);
    return shieldText_;
}

void PelwickViewController::setShieldText(std::string text) {
    std::lock_guard lock(mutex_);
    shieldText_ = std::move(text);
}

std::shared_ptr<platform::ui::ScrollView> PelwickViewController::scrollView() const {
    std::lock_guard lock(mutex_);
    return scrollView_;
}

void PelwickViewController::setScrollView(std::shared_ptr<platform::ui::ScrollView> view) {
    std::lock_guard lock(mutex_);
    scrollView_ = std::move(view);
}

std::shared_ptr<platform::ui::View> PelwickViewController::applyingSettingsView() const {
    std::lock_guard lock(mutex_);
    return applyingSettingsView_;
}

void PelwickViewController::setApplyingSettingsView(std::shared_ptr<platform::ui::View> view) {
    std::lock_guard lock(mutex_);
    applyingSettingsView_ = std::move(view);
}

std::shared_ptr<platform::ui::View> PelwickViewController::perpetualStatusView() const {
    std::lock_guard lock(mutex_);
    return perpetualStatusView_;
}

void PelwickViewController::setPerpetualStatusView(std::shared_ptr<platform::ui::View> view) {
    std::lock_guard lock(mutex_);
    perpetualStatusView_ = std::move(view);
}

// MARK: - Status displays

void PelwickViewController::startSettingsApplicationUI() {
    // The getter has released the mutex before the view changes, so code reacting to `hidden` may
    // read this pane's properties. Without the view nothing happens; the three methods below work
    // alike.
    if (auto view = applyingSettingsView()) view->hidden.set(false);
}

void PelwickViewController::stopSettingsApplicationUI() {
    if (auto view = applyingSettingsView()) view->hidden.set(true);
}

void PelwickViewController::startPerpetualStatusUI() {
    if (auto view = perpetualStatusView()) view->hidden.set(false);
}

void PelwickViewController::stopPerpetualStatusUI() {
    if (auto view = perpetualStatusView()) view->hidden.set(true);
}

// MARK: - Moving on

void PelwickViewController::goToNextPane() {
    if (auto controller = windowController()) controller->goToNextPane(*this);
}

// MARK: - Button menus

std::shared_ptr<PelwickButtonMenu> PelwickViewController::buttonMenuForButton(PelwickNavigateButton button) {
    std::lock_guard lock(mutex_);
    // operator[] adds an empty entry for a new index, filled on the next line under the same lock,
    // so two threads asking at once get the same menu.
    auto& menu = buttonMenus_[static_cast<std::int64_t>(button)];
    if (!menu) menu = std::make_shared<PelwickButtonMenu>(button);
    return menu;
}

// A copy of the map that shares the menu objects: menus made later are absent from it, while
// changes to a listed menu are seen through it.
std::map<std::int64_t, std::shared_ptr<PelwickButtonMenu>> PelwickViewController::buttonMenus() const {
    std::lock_guard lock(mutex_);
    return buttonMenus_;
}

// Asking is enough to make the menu, so an index can turn up in buttonMenus() although no item was
// added for it.
bool PelwickViewController::menuEnabledForButton(PelwickNavigateButton button) {
    return buttonMenuForButton(button)->menuEnabled();
}

void PelwickViewController::setMenuEnablement(bool enabled, PelwickNavigateButton button) {
    buttonMenuForButton(button)->setMenuEnabled(enabled);
}

void PelwickViewController::addMenuItem(std::shared_ptr<platform::ui::MenuItem> item, PelwickNavigateButton button) {
    buttonMenuForButton(button)->addItem(std::move(item));
}

void PelwickViewController::showMenuForButton(PelwickNavigateButton button) {
    auto menu = buttonMenuForButton(button);
    if (!menu->menuEnabled()) return;
    auto* target = buttonForNavigateItem(button);
    if (!target) return;
    // The point is x 0 and y equal to the button's height: for a button 32 points high the menu
    // opens at (0, 32), its lower edge.
    menu->popUp(nullptr, platform::ui::Point{0, target->frame().height()}, target);
}

void PelwickViewController::configureButtonMenuUsageForNavigateItem(PelwickNavigateButton button,
                                                                    const std::string& title, bool withChevron) {
    // Looked up before anything changes: if the button is missing, a fault is logged and the
    // menu's enablement stays as it was. Call this once the pane has its window controller and the
    // container exists.
    auto* target = buttonForNavigateItem(button);
    if (!target) {
        HXLOGF_FAULT_AT("-[PelwickViewController configureButtonMenuUsageForNavigateItem:withTitle:withChevron:]",
                        "Somehow missing button for navigation item: {}", static_cast<std::int64_t>(button));
        return;
    }
    setMenuEnablement(true, button);
    if (withChevron) {
        target->attributedTitle.set(chevronTitle(title));
        // The chevron is drawn, not read: a screen reader says the title.
        target->accessibilityLabel.set(title);
    } else {
        target->title.set(title);
    }
}

// The result is a borrowed pointer to a button of the container. Test it for null and use it at
// once rather than keep it.
platform::ui::Button* PelwickViewController::buttonForNavigateItem(PelwickNavigateButton button) const {
    auto controller = windowController();
    if (!controller) return nullptr;
    auto container = controller->containerView();
    if (!container) return nullptr;
    switch (button) {
    case PelwickNavigateButton::Forward:
        return &container->primaryButton();
    case PelwickNavigateButton::Back:
        return &container->backButton();
    case PelwickNavigateButton::Alternate:
        return &container->secondaryButton();
    case PelwickNavigateButton::Cancel:
        return &container->cancelButton();
    }
    return nullptr;
}
