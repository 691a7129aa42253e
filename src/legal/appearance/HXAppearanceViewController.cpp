/*
 * Shows the three theme choices and keeps their buttons in step with the interface theme. Clicks
 * change InterfaceTheme, and the buttons are then set from what InterfaceTheme reports, not from
 * the click, so changes made here and elsewhere take the same path through appearanceThemeChanged.
 * A light or dark choice runs inside an animation, during which transitioning_ keeps all buttons
 * disabled; automatic is set at once and the buttons follow shortly after. The view must be loaded
 * before the previews are prepared, because loadView fills the button and label arrays. Delayed
 * callbacks hold a weak pointer to alive_ and do nothing once the pane is gone.
 */
#include "legal/appearance/HXAppearanceViewController.h"

#include "app/window/PelwickWindowController.h"
#include "flow/state/HXPerUserState.h"
#include "legal/appearance/AppearancePreviews.h"
#include "legal/license/LegalStrings.h"
#include "platform/appearance/InterfaceTheme.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/Color.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <chrono>

namespace {

using platform::appearance::InterfaceTheme;
namespace ui = platform::ui;

struct Choice {
    const char* identifier;
    const char* labelKey;
};

// Indexed by theme number, so the order must stay that of kLight, kDark and kAuto.
const Choice kChoices[3] = {
    {HXAppearanceViewController::kLightButton, "APPEARANCE_LIGHT"},
    {HXAppearanceViewController::kDarkButton, "APPEARANCE_DARK"},
    {HXAppearanceViewController::kAutoButton, "APPEARANCE_AUTO"},
};

}  // namespace

HXAppearanceViewController::HXAppearanceViewController() : PelwickViewController("HXAppearanceViewController") {
    setIdentifier(kIdentifier);
    setLogicalSection(kIdentifier);
    auto templateView = std::make_shared<ui::OnboardingTemplateView>(LegalStrings::localized("APPEARANCE_TITLE"),
                                                                     LegalStrings::localized("APPEARANCE_HEADER"));
    templateView->contentLayoutStyle.set(1);
    templateView->extraWideContent.set(true);
    templateView->setContentView(sharedView());
    setTemplateView(templateView);
}

HXAppearanceViewController::~HXAppearanceViewController() { *alive_ = false; }

std::shared_ptr<ui::View> HXAppearanceViewController::loadView() {
    auto root = std::make_shared<ui::View>();
    auto row = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    row->spacing.set(24);
    for (int theme = kLight; theme <= kAuto; ++theme) {
        const std::string title = LegalStrings::localized(kChoices[theme].labelKey);
        // The theme number is captured by value, as the loop variable is gone by the time of a
        // click.
        auto button = std::make_shared<ui::Button>(title, [this, theme](ui::Control&) {
            if (theme == kAuto)
                goToAuto();
            else
                transitionToTheme(theme);
        });
        button->accessibilityIdentifier.set(kChoices[theme].identifier);
        button->accessibilityLabel.set(title);
        button->imageDimsWhenDisabled.set(false);
        auto label = ui::TextField::label(title);
        // The button already carries the same text as its accessibility label, so the visible
        // label is left out to keep it from being read twice.
        label->accessibilityElement.set(false);
        auto column = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
        column->spacing.set(8);
        column->addArrangedSubview(button);
        column->addArrangedSubview(label);
        row->addArrangedSubview(column);
        buttons_[theme] = button;
        labels_[theme] = label;
    }
    root->addSubview(row);
    ui::LayoutConstraint::activate(ui::centred(row, root));
    // Centring alone would let the row stick out of the root; these two limits make the root at
    // least as tall as the row.
    ui::LayoutConstraint::activate({row->topAnchor().greaterOrEqualTo(root->topAnchor()),
                                    root->bottomAnchor().greaterOrEqualTo(row->bottomAnchor())});
    return root;
}

void HXAppearanceViewController::willBecomeVisible() {
    // Called for its effect: the buttons must exist before preparePreviews dereferences them.
    view();
    // The pane can become visible repeatedly, for instance after going back. The previews, the
    // observer and the watcher are set up just the first time, while the refresh at the end runs
    // at each showing.
    if (!configured_) {
        configured_ = true;
        preparePreviews();
        std::weak_ptr<bool> alive = alive_;
        themeObservation_ = platform::NotificationCenter::defaultCenter().addObserver(
            InterfaceTheme::kThemeChangedNotification, platform::DispatchQueue::main(), [this, alive](const auto&) {
                if (!alive.expired()) appearanceThemeChanged();
            });
        // A theme another process writes reaches the pane as the same notice.
        themeWatcher_ = std::make_unique<platform::appearance::InterfaceThemeWatcher>(platform::DispatchQueue::main());
    }
    appearanceThemeChanged();
}

void HXAppearanceViewController::preparePreviews() {
    for (int theme = kLight; theme <= kAuto; ++theme) {
        auto& button = *buttons_[theme];
        button.image.set(AppearancePreviews::desktopImageOfType(theme, false));
        button.alternateImage.set(AppearancePreviews::desktopImageOfType(theme, true));
        // The button shows its picture only; the title is seen in the separate label below it.
        button.imagePosition.set(ui::ImagePosition::ImageOnly);
        button.bordered.set(false);
    }
}

// Clears the keyboard focus so that no choice starts out focused. The pane counts as seen from
// this moment, even if the person never presses Next.
void HXAppearanceViewController::didBecomeVisible() {
    if (auto window = windowController(); window && window->window()) window->window()->makeFirstResponder(nullptr);
    HXPerUserState::currentPerUserState().setDidSeeAppearance(true);
}

// Automatic is asked first, because the theme itself only tells dark from the rest. With automatic
// switching on and a dark theme the answer is kAuto, not kDark.
int HXAppearanceViewController::chosenTheme() const {
    if (InterfaceTheme::switchesAutomatically()) return kAuto;
    return InterfaceTheme::theme() == InterfaceTheme::kDark ? kDark : kLight;
}

void HXAppearanceViewController::setButtonsEnabled(bool enabled) {
    for (auto& button : buttons_)
        if (button) button->enabled.set(enabled);
}

// Does nothing before the view is loaded. During a transition the notice only keeps the buttons
// disabled, as the final theme is not set yet. Otherwise, with kDark chosen, the dark button is on
// and disabled, while light and automatic are off and enabled.
void HXAppearanceViewController::appearanceThemeChanged() {
    if (!buttons_[0]) return;
    if (transitioning_) return setButtonsEnabled(false);
    const int chosen = chosenTheme();
    for (int theme = kLight; theme <= kAuto; ++theme) {
        const bool on = theme == chosen;
        buttons_[theme]->state.set(on ? ui::ControlState::On : ui::ControlState::Off);
        buttons_[theme]->enabled.set(!on);
        labels_[theme]->textColor.set(ui::Color::system(on ? ui::SystemColor::Label : ui::SystemColor::SecondaryLabel));
    }
}

// Automatic switching is turned off first, or chosenTheme would go on answering kAuto. The theme
// itself is set in the completion, after the animation with the buttons disabled has run.
void HXAppearanceViewController::transitionToTheme(int theme) {
    if (transitioning_) return;
    transitioning_ = true;
    InterfaceTheme::setSwitchesAutomatically(false, false);
    std::weak_ptr<bool> alive = alive_;
    ui::AnimationGroup::run(
        ui::AnimationGroup::kDefaultDuration, [this](ui::AnimationGroup&) { setButtonsEnabled(false); },
        [this, alive, theme] {
            if (alive.expired()) return;
            InterfaceTheme::setTheme(theme, false);
            // Must be cleared before the refresh, which would otherwise just disable all the
            // buttons and leave them so.
            transitioning_ = false;
            appearanceThemeChanged();
        });
}

void HXAppearanceViewController::goToAuto() {
    setButtonsEnabled(false);
    InterfaceTheme::setSwitchesAutomatically(true, false);
    std::weak_ptr<bool> alive = alive_;
    // The refresh waits 10 milliseconds, then reads the setting back and enables the two choices
    // that are not on. If a light or dark transition has begun by then, they stay disabled until
    // it completes.
    platform::DispatchQueue::main()->asyncAfter(std::chrono::milliseconds(10), [this, alive] {
        if (!alive.expired()) appearanceThemeChanged();
    });
}
