/*
 * Builds the express pane: a list of the offered features with their current state, followed by
 * the payment cards. The list is built once, when the pane is first about to appear, and the same
 * pass records which features count as enabled. That record later supplies both the analytics
 * names and the privacy texts behind the link, so both are empty of features until the pane has
 * been prepared. Card pictures may arrive afterwards, and each replaces the symbol of its card's
 * row on the main queue.
 */
#include "services/ExpressSetupController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Color.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "services/ServicesStrings.h"

using namespace platform::ui;
using F = ExpressSetupFeature;

namespace {

constexpr const char* kWillBecomeVisible = "-[ExpressSetupController willBecomeVisible]";

enum class Tint { Blue, Indigo, Grey };

Color colourOf(Tint tint) {
    switch (tint) {
        case Tint::Blue: return Color::system(SystemColor::ControlAccent);
        case Tint::Indigo: return Color::srgb(0.35, 0.34, 0.84);
        case Tint::Grey: return Color::srgb(0.56, 0.56, 0.58);
    }
    return Color::system(SystemColor::ControlAccent);
}

struct Row {
    F feature;
    const char* symbol;
    Tint tint;
    const char* titleKey;
    const char* descriptionKey;
    // Counts the feature as enabled whenever it is shown, without asking for its boolean value.
    // Appearance needs this because its state is a mode, not on or off.
    bool alwaysListed;
};

// In the order the pane lists them; the payment row comes last.
const Row kRows[] = {
    {F::LocationServices, "location.fill", Tint::Blue, "EXPRESS_SETUP_LOCATION_TITLE",
     "EXPRESS_SETUP_LOCATION_DESC", false},
    {F::DeviceAnalytics, "chart.bar.xaxis", Tint::Blue, "EXPRESS_SETUP_DEVICE_ANALYTICS_TITLE",
     "EXPRESS_SETUP_DEVICE_ANALYTICS_DESC", false},
    {F::AppAnalytics, "chart.bar.xaxis", Tint::Blue, "EXPRESS_SETUP_APP_ANALYTICS_TITLE",
     "EXPRESS_SETUP_APP_ANALYTICS_DESC", false},
    {F::Murrin, "mic", Tint::Blue, "EXPRESS_SETUP_MURRIN_TITLE", "EXPRESS_SETUP_MURRIN_DESC", false},
    {F::Tempra, "hourglass", Tint::Indigo, "EXPRESS_SETUP_TEMPRA_TITLE", "EXPRESS_SETUP_TEMPRA_DESC",
     false},
    {F::Dravik, "lock.fill", Tint::Grey, "EXPRESS_SETUP_DRAVIK_TITLE", "EXPRESS_SETUP_DRAVIK_DESC", false},
    {F::Appearance, "display", Tint::Grey, "EXPRESS_SETUP_APPEARANCE_TITLE",
     "EXPRESS_SETUP_APPEARANCE_DESC", true},
};

}  // namespace

ExpressSetupController::ExpressSetupController(std::shared_ptr<SetupStateManager> state)
    : PelwickViewController("ExpressSetupView"),
      state_(std::move(state)),
      expressManager_(state_ ? state_->expressSetupManager() : nullptr) {
    setIdentifier(kIdentifier);
    setLogicalSection("Express");
    forwardNavigateItem()->setEnabled(true);
    auto layout = std::make_shared<OnboardingTemplateView>(ServicesStrings::localized("EXPRESS_SETUP_TITLE_2"));
    layout->contentLayoutStyle.set(1);
    layout->setLinkButton(ServicesStrings::localized("LEARN_MORE_BUTTON_WITHOUT_ELLIPSIS"),
                          [this](Control&) { showLearnMore(); });
    layout->linkButton().accessibilityIdentifier.set(kLearnMoreButton);
    setTemplateView(layout);
}

// The content view is also handed to the template, which displays it; without a template the plain
// view is still returned.
std::shared_ptr<View> ExpressSetupController::loadView() {
    auto content = std::make_shared<View>(Rect{0, 0, 560, 10});
    if (auto layout = templateView()) layout->setContentView(content);
    return content;
}

void ExpressSetupController::willBecomeVisible() {
    view();
    auto forward = forwardNavigateItem();
    forward->setTitle(ServicesStrings::localized("EXPRESS_ACCEPT_BUTTON"));
    forward->setHidden(false);
    forward->setEnabled(true);
    auto alternate = alternateNavigateItem();
    // The alternate button also moves forward, so both choices leave the pane in the same
    // direction and differ only in the navigation type.
    alternate->setForward(true);
    alternate->setTitle(ServicesStrings::localized("CUSTOMIZE_SETTINGS_BUTTON_LABEL"));
    alternate->setHidden(false);
    alternate->setEnabled(true);
    // Titles and button states are set at each appearance, but the list is built once. A second
    // build would append the same features to enabledFeatures_ again, doubling them in analytics.
    if (!built_) {
        built_ = true;
        buildContent();
    }
}

void ExpressSetupController::didBecomeVisible() {
    if (auto* window = view().window()) window->makeFirstResponder(nullptr);
}

// Picks the summary by where the values come from. Default settings get a formatted text that can
// carry the account's user name; saved settings get a text chosen by the device class they came
// from. Without a manager a fixed text is used.
std::string ExpressSetupController::bodyText() const {
    if (!expressManager_) return ServicesStrings::localized("EXPRESS_SETUP_SUMMARY_KIVO");
    if (expressManager_->usingDefaultSettings()) {
        auto cirrant = state_->CirrantManager();
        const std::string name = cirrant ? cirrant->username().value_or("") : std::string();
        // The account wording needs all three: a manager, a setup that was not aborted, and a name
        // that is not empty. Otherwise the general wording is used.
        const char* key = cirrant && !cirrant->abortSetup() && !name.empty() ? "EXPRESS_SETUP_SUMMARY_FORMAT_CIRRANT"
                                                                             : "EXPRESS_SETUP_SUMMARY_FORMAT";
        return ServicesStrings::localizedFormat(key, {name});
    }
    HXLOGF_AT(kWillBecomeVisible, "express settings device class: {}  productType: {}",
              expressManager_->expressSettingsDeviceClass(), expressManager_->expressSettingsProductType());
    return ServicesStrings::localized(expressManager_->bodyTextKeyBasedOnExpressSettingsDeviceClass());
}

// Fills the template in one pass. Rows, enabled features and card positions are gathered together,
// and the finished list is set at the end. Without a template or a manager nothing is built, and
// willBecomeVisible() does not try again.
void ExpressSetupController::buildContent() {
    auto layout = templateView();
    if (!layout || !expressManager_) return;
    layout->bulletItemSpacing.set(2);
    layout->title.set(ServicesStrings::localized("EXPRESS_SETUP_TITLE_2"));
    auto offered = [this](F feature) { return expressManager_->expressSettingsHasFeature(feature); };

    // Disk encryption already on by default for the user, or forced by
    // management while the express value is off, is not the person's to choose here.
    auto cloudConfiguration = state_->cloudConfigurationManager();
    const bool forced = cloudConfiguration && cloudConfiguration->shouldForceFDEForZelt();
    const auto services = HXDiskEncryptionOfferServices::from(*state_);
    // Management forcing encryption hides the row only when the express value is off. Forced with
    // the value on still goes through the eligibility checks below.
    if (!offered(F::Dravik) || (forced && !expressManager_->boolValueForFeature(F::Dravik)))
        showingFDE_ = false;
    else
        showingFDE_ = HXSystemEligibleForFDE(forced, services.skipKeys.get(), services) &&
                      !HXSystemEligibleForFDEByDefault(state_->hxuseragent(), services);

    layout->bodyText.set(bodyText());
    std::vector<OnboardingBulletItem> items;
    for (const Row& row : kRows) {
        // Disk encryption follows the decision made above, since being offered is not enough for
        // it; the other rows need only be offered.
        const bool shown = row.feature == F::Dravik ? showingFDE_ : offered(row.feature);
        if (!shown) continue;
        OnboardingBulletItem item;
        item.title = ServicesStrings::localized(row.titleKey);
        item.description = ServicesStrings::localized(row.descriptionKey);
        item.symbolName = row.symbol;
        item.symbolTint = colourOf(row.tint);
        item.statusText = statusStringForFeature(row.feature);
        items.push_back(std::move(item));
        // A feature that is offered but off still gets a row showing its off state, yet stays out
        // of this list, so neither its name nor its privacy text is used later.
        if (row.alwaysListed || expressManager_->boolValueForFeature(row.feature)) enabledFeatures_.push_back(row.feature);
    }
    if (offered(F::Pursel)) {
        auto pay = state_->expressCorvanePayManager();
        const auto passes = pay ? pay->allExpressPurselPasses() : std::vector<ExpressPurselPass>{};
        OnboardingBulletItem item;
        item.title = ServicesStrings::localized("EXPRESS_SETUP_PURSEL_TITLE");
        // The text receives the number of further cards and the first card's title: three cards
        // give "2" and the first title. The empty case is handled apart because size() is unsigned
        // and 0 - 1 would wrap to a huge number.
        item.description = ServicesStrings::localizedFormat(
            "EXPRESS_PURSEL_PASS", {std::to_string(passes.empty() ? 0 : passes.size() - 1),
                                    passes.empty() ? std::string() : passes.front().title});
        item.symbolName = "creditcard.fill";
        item.symbolTint = colourOf(Tint::Blue);
        items.push_back(std::move(item));
        for (const auto& pass : passes) {
            OnboardingBulletItem sub;
            sub.title = pass.title;
            sub.description = pass.subtitle;
            sub.symbolName = pass.cardArt.empty() ? "creditcard" : pass.cardArt;
            // The size before the push is the index this row will get. With all seven feature rows
            // shown, the payment row is at 7 and the first card at 8. These indexes hold only
            // while rows are neither inserted nor reordered afterwards.
            purselBulletedListItems_[pass.identifier] = items.size();
            items.push_back(std::move(sub));
        }
        // Payment counts as enabled as soon as it is offered, even with no cards fetched.
        enabledFeatures_.push_back(F::Pursel);
        if (pay) {
            // Registered after the positions are filled in, so an update can find its row.
            // shared_from_this() needs the pane to be owned by a shared_ptr, which is why this
            // cannot be done in the constructor.
            std::shared_ptr<HXUIUpdatePurselListItemDelegate> self =
                std::static_pointer_cast<ExpressSetupController>(shared_from_this());
            pay->setCardArtUpdateDelegate(self);
        }
    }
    layout->setBulletItems(std::move(items));
}

// Appearance builds its key from the mode's text, so "DARK" gives EXPRESS_SETUP_STATE_DARK; a new
// mode therefore needs a matching string. Other features use the on or off text, and a missing
// manager reads as off.
std::string ExpressSetupController::statusStringForFeature(ExpressSetupFeature feature) const {
    if (feature == F::Appearance) {
        const auto mode = expressManager_ ? expressManager_->appearanceModeAsString() : std::nullopt;
        return ServicesStrings::localized("EXPRESS_SETUP_STATE_" + mode.value_or(""));
    }
    const bool on = expressManager_ && expressManager_->boolValueForFeature(feature);
    return ServicesStrings::localized(on ? "EXPRESS_SETUP_STATE_ON" : "EXPRESS_SETUP_STATE_OFF");
}

// Joins the names with the separator that the flow item splits on, without outer quotes: two
// features give A', 'B. Changing the separator here means changing it there too.
std::string ExpressSetupController::enabledFeatureNamesAsString() const {
    std::string joined;
    for (F feature : enabledFeatures_) {
        if (!joined.empty()) joined += "', '";
        joined += std::string(expressFeatureAnalyticsName(feature));
    }
    return joined;
}

void ExpressSetupController::showLearnMore() {
    auto layout = templateView();
    if (!layout || !expressManager_) return;
    // The identifiers are set at each click, just before the link is opened, so they match the
    // features recorded by then.
    layout->setPrivacyLinkIdentifiers(expressManager_->privacyIdentifersForFeatures(enabledFeatures_));
    layout->choosePrivacyLink();
}

void ExpressSetupController::credentialUpdatedCardArtForIdentifier(const std::string& identifier,
                                                                   const std::string& art) {
    // A weak reference lets the pane go away while an update is queued; the block then does
    // nothing. The strings are copied into the block because the caller's references may not
    // outlive this call.
    std::weak_ptr<ExpressSetupController> weak = std::static_pointer_cast<ExpressSetupController>(shared_from_this());
    platform::DispatchQueue::main()->async([weak, identifier, art] {
        auto self = weak.lock();
        if (!self) return;
        auto found = self->purselBulletedListItems_.find(identifier);
        auto layout = self->templateView();
        // An identifier with no row is ignored, for example a card that was not in the list when
        // the pane was built.
        if (found == self->purselBulletedListItems_.end() || !layout) return;
        // The list is copied, changed and set again as a whole. The index is checked first because
        // it was recorded at build time, while the list is read from the template now.
        auto items = layout->bulletItems();
        if (found->second >= items.size()) return;
        items[found->second].symbolName = art;
        items[found->second].symbolTint.reset();
        layout->setBulletItems(std::move(items));
    });
}
