/*
 * Turns a mode into a set of checkboxes and keeps one stored flag per kind of choice in step with
 * them. The constructor makes the boxes and the template, and loadView lays the boxes out in rows.
 * State moves both ways: before each appearance the flags are copied into the boxes, and a press
 * copies the box back into its flag. Both paths go through setCorvaneAnalyticsEnabled for the
 * device analytics box, which is where the app analytics box is made to follow it. Callers read
 * the result through getters that answer only for the choices the mode covers.
 */
#include "services/consent/AnalyticsViewController.h"

#include "platform/ui/Color.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "services/ServicesStrings.h"

#include <algorithm>

using namespace platform::ui;
using Kind = AnalyticsCheckboxButton::ButtonKind;
using Mode = AnalyticsViewControllerMode;

namespace {

struct KindTexts {
    const char* title;
    const char* explanation;
    const char* identifier;
};

// The title and explanation are string keys, localized by the callers; the identifier is used as
// it stands. The empty strings after the switch answer only for a value outside the enum.
KindTexts textsOf(Kind kind) {
    switch (kind) {
        case Kind::corvaneAnalytics:
            return {"SHARE_ANALYTICS_WITH_CORVANE_TITLE", "SHARE_ANALYTICS_WITH_CORVANE_SUBTITLE",
                    AnalyticsViewController::kCorvaneAnalyticsBox};
        case Kind::thirdPartyAnalytics:
            return {"SHARE_ANALYTICS_THIRD_PARTY_TITLE", "SHARE_ANALYTICS_THIRD_PARTY_SUBTITLE",
                    AnalyticsViewController::kThirdPartyAnalyticsBox};
        case Kind::cirrantAnalytics:
            return {"SHARE_CIRRANT_ANALYTICS_TITLE", "SHARE_CIRRANT_ANALYTICS_SUBTITLE",
                    AnalyticsViewController::kCirrantAnalyticsBox};
    }
    return {"", "", ""};
}

// The order here is the order of the rows on screen and of the pass in syncCheckboxes. Device
// analytics has to come before app analytics, because syncing the first may clear the flag that
// the second is then set from. Seed mode has no boxes, only a line of text.
std::vector<Kind> kindsOf(Mode mode) {
    switch (mode) {
        case Mode::corvaneAndThirdParty: return {Kind::corvaneAnalytics, Kind::thirdPartyAnalytics};
        case Mode::thirdPartyOnly: return {Kind::thirdPartyAnalytics};
        case Mode::cirrant: return {Kind::cirrantAnalytics};
        case Mode::seed: return {};
    }
    return {};
}

const char* titleKeyOf(Mode mode) {
    switch (mode) {
        case Mode::thirdPartyOnly: return "DIAGNOSTICS_TITLE";
        case Mode::cirrant: return "CIRRANT_DIAGNOSTICS_TITLE";
        default: return "DIAGNOSTICS_AND_USAGE_TITLE";
    }
}

const char* bodyKeyOf(Mode mode) {
    switch (mode) {
        case Mode::thirdPartyOnly: return "DIAGNOSTICS_HEADER";
        case Mode::cirrant: return "CIRRANT_DIAGNOSTICS_HEADER";
        default: return "DIAGNOSTICS_AND_USAGE_HEADER";
    }
}

bool isOn(const Button& button) { return button.state.get() == ControlState::On; }

}  // namespace

// The kind is set after construction because the inherited constructors do not take one. Handlers
// skip a button whose kind is empty, so a box created without this function would show but never
// change a flag.
std::shared_ptr<AnalyticsCheckboxButton> AnalyticsCheckboxButton::make(ButtonKind kind, Action action) {
    const KindTexts texts = textsOf(kind);
    auto button = std::make_shared<AnalyticsCheckboxButton>(ServicesStrings::localized(texts.title), std::move(action));
    button->buttonType.set(ButtonType::Switch);
    button->bordered.set(false);
    button->font.set(Font::bold());
    button->accessibilityIdentifier.set(texts.identifier);
    button->kind = kind;
    return button;
}

AnalyticsViewController::AnalyticsViewController(AnalyticsViewControllerMode mode, bool corvaneAnalyticsEnabled,
                                                 bool thirdPartyAnalyticsEnabled)
    : mode_(mode), corvaneAnalyticsEnabled_(corvaneAnalyticsEnabled), thirdPartyAnalyticsEnabled_(thirdPartyAnalyticsEnabled) {
    setIdentifier(kIdentifier);
    // The boxes are made here rather than in loadView, so they exist, and buttons() can list them,
    // before the view is built.
    for (Kind kind : kindsOf(mode)) {
        buttons_.push_back(AnalyticsCheckboxButton::make(kind, [this](Control& sender) { analyticsCheckboxPressed(sender); }));
    }
    auto layout = std::make_shared<OnboardingTemplateView>(ServicesStrings::localized(titleKeyOf(mode)),
                                                           ServicesStrings::localized(bodyKeyOf(mode)));
    layout->setIconSymbol("chart.bar.xaxis");
    layout->setSymbolEffects({"bounce"});
    layout->contentLayoutStyle.set(1);
    if (mode == Mode::cirrant)
        layout->setPrivacyLinkIdentifiers({"corvane.onboarding.analyticscirrant"});
    else
        layout->setPrivacyLinkIdentifiers({"corvane.onboarding.analyticsdevice", "corvane.onboarding.analyticsapp"});
    setTemplateView(std::move(layout));
}

std::optional<bool> AnalyticsViewController::corvaneAnalyticsEnabled() const {
    // Seed mode shows no box, yet it still answers: the flag keeps the value given to the
    // constructor, as there is nothing to press. In thirdPartyOnly mode the result is empty, which
    // tells the caller that the question was not asked, as opposed to answered with no.
    if (mode_ == Mode::corvaneAndThirdParty || mode_ == Mode::seed) return corvaneAnalyticsEnabled_.load();
    return std::nullopt;
}

std::optional<bool> AnalyticsViewController::thirdPartyAnalyticsEnabled() const {
    if (mode_ == Mode::cirrant) return std::nullopt;
    return thirdPartyAnalyticsEnabled_.load();
}

std::optional<bool> AnalyticsViewController::cirrantAnalyticsEnabled() const {
    if (mode_ == Mode::cirrant) return cirrantAnalyticsEnabled_.load();
    return std::nullopt;
}

std::shared_ptr<View> AnalyticsViewController::loadView() {
    auto content = makeContentArea();
    if (auto layout = templateView()) layout->setContentView(content);
    return content;
}

std::shared_ptr<View> AnalyticsViewController::makeContentArea() {
    auto stack = std::make_shared<StackView>(Orientation::Vertical);
    stack->alignment.set(StackAlignment::Leading);
    // Seed mode returns early with the single line. Zero as the maximum number of lines lets the
    // text wrap as far as it needs.
    if (mode_ == Mode::seed) {
        auto line = TextField::wrappingLabel(ServicesStrings::localized("SHARE_ANALYTICS_SEED_FORCED_ON"));
        line->maximumNumberOfLines.set(0);
        line->alignment.set(TextAlignment::Natural);
        line->accessibilityIdentifier.set(kSeedForcedOnLine);
        stack->addArrangedSubview(line);
        return stack;
    }
    for (const auto& button : buttons_) stack->addArrangedSubview(makeRow(button));
    return stack;
}

std::shared_ptr<View> AnalyticsViewController::makeRow(const std::shared_ptr<AnalyticsCheckboxButton>& button) {
    // The checkbox with its explanation under it, indented to the box's title
    // and followed by a gap before the next row.
    auto row = std::make_shared<StackView>(Orientation::Vertical);
    row->alignment.set(StackAlignment::Leading);
    row->edgeInsets.set(EdgeInsets{0, 0, 12, 0});
    row->addArrangedSubview(button);
    // The fallback matters only for a button without a kind; those from make have one.
    const Kind kind = button->kind.value_or(Kind::corvaneAnalytics);
    auto label = TextField::wrappingLabel(ServicesStrings::localized(textsOf(kind).explanation));
    label->maximumNumberOfLines.set(0);
    label->textColor.set(Color::system(SystemColor::SecondaryLabel));
    auto indent = std::make_shared<StackView>(Orientation::Vertical);
    indent->edgeInsets.set(EdgeInsets{0, 22, 0, 0});
    indent->addArrangedSubview(label);
    row->addArrangedSubview(indent);
    // Kept so that setCorvaneAnalyticsEnabled can dim the explanation together with its box. It
    // stays null until the row is built, and in modes without an app analytics box.
    if (kind == Kind::thirdPartyAnalytics) thirdPartyAnalyticsLabel_ = label;
    return row;
}

void AnalyticsViewController::willBecomeVisible() {
    // The view is asked for before the sync, so that the explanation label can take its colour in
    // the same pass as the boxes.
    view();
    syncCheckboxes();
    if (auto layout = templateView()) layout->startSymbolAnimation();
}

// Returns a reference, so callers both read and write the stored flag through it. The final return
// is reached only by a value outside the enum.
std::atomic<bool>& AnalyticsViewController::flagOf(Kind kind) {
    switch (kind) {
        case Kind::corvaneAnalytics: return corvaneAnalyticsEnabled_;
        case Kind::thirdPartyAnalytics: return thirdPartyAnalyticsEnabled_;
        case Kind::cirrantAnalytics: return cirrantAnalyticsEnabled_;
    }
    return cirrantAnalyticsEnabled_;
}

// Walks the boxes in the order of kindsOf. Suppose device analytics is false and app analytics is
// true: the first box is set to Off, setCorvaneAnalyticsEnabled(false) then clears the app
// analytics flag, and the second box is therefore set to Off as well. In thirdPartyOnly mode there
// is no device analytics box, so the dependency is not applied and the app analytics box stays
// usable although the device flag may be false.
void AnalyticsViewController::syncCheckboxes() {
    for (const auto& button : buttons_) {
        if (!button->kind) continue;
        auto& flag = flagOf(*button->kind);
        button->state.set(flag.load() ? ControlState::On : ControlState::Off);
        flag = isOn(*button);
        if (*button->kind == Kind::corvaneAnalytics) setCorvaneAnalyticsEnabled(flag.load());
    }
}

void AnalyticsViewController::analyticsCheckboxPressed(Control& sender) {
    // A sender of another control type is ignored.
    if (auto* button = dynamic_cast<AnalyticsCheckboxButton*>(&sender)) checkboxChanged(*button);
}

// Reads the button's state as the new choice, so it has to run after the control has changed
// state.
void AnalyticsViewController::checkboxChanged(AnalyticsCheckboxButton& button) {
    if (!button.kind) return;
    flagOf(*button.kind) = isOn(button);
    if (*button.kind == Kind::corvaneAnalytics) setCorvaneAnalyticsEnabled(isOn(button));
}

// Turning device analytics off loses the app analytics choice instead of remembering it. With both
// on, clearing the first sets both flags to false and disables the second box; ticking the first
// again enables the second, but it stays Off until it is pressed.
void AnalyticsViewController::setCorvaneAnalyticsEnabled(bool enabled) {
    corvaneAnalyticsEnabled_ = enabled;
    // App analytics depend on device analytics.
    auto found = std::find_if(buttons_.begin(), buttons_.end(),
                              [](const auto& button) { return button->kind == Kind::thirdPartyAnalytics; });
    // Without an app analytics box there is nothing that depends on this flag, and storing it was
    // enough.
    if (found == buttons_.end()) return;
    AnalyticsCheckboxButton& thirdParty = **found;
    if (enabled) {
        thirdParty.enabled.set(true);
    } else {
        // Box and flag are cleared together, as setting the state from code is not relied on to
        // run the press action that would update the flag.
        thirdParty.enabled.set(false);
        thirdParty.state.set(ControlState::Off);
        thirdPartyAnalyticsEnabled_ = false;
    }
    if (thirdPartyAnalyticsLabel_)
        thirdPartyAnalyticsLabel_->textColor.set(
            Color::system(enabled ? SystemColor::SecondaryLabel : SystemColor::TertiaryLabel));
}
