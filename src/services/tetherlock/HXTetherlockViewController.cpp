/*
 * Shows a notice whose body names the account in masked form. The constructor sets everything
 * except the body, which waits for the first willBecomeVisible. bodyText picks the wording by the
 * chosen country and takes the name from a value set beforehand or, failing that, from the setup
 * state, with a fresh fetch as the last resort. The body is built once and kept for later
 * showings.
 */
#include "services/tetherlock/HXTetherlockViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/window/PelwickWindowController.h"
#include "flow/eligibility/HXImageNamedOrBundlePNG.h"
#include "flow/eligibility/HXSeekraRules.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/CountryManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/locale/LocaleRegion.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "services/ServicesStrings.h"
#include "services/tetherlock/TetherlockMasking.h"

#include <algorithm>
#include <cctype>

using namespace platform::ui;

namespace {

// The region where location services may not be offered.
constexpr const char* kLocationRestrictedRegion = "KR";

// Only a code of exactly "KR" restricts. Each gap in the data counts as allowed: no manager, no
// code, or a code that is not a string.
bool locationServicesAllowedInSelectedCountry(const CountryManagerProtocol* country) {
    if (!country) return true;
    // Kept in a local because code points into it.
    const platform::Value chosen = country->userSelectedCountry();
    const platform::Value* code = chosen.find("ISO Country Code");
    return !(code && code->stringValue() && *code->stringValue() == kLocationRestrictedRegion);
}

// Taken from the current locale, not from the country chosen in setup: en_GB gives "gb", and a
// locale without a region gives an empty string.
std::string currentCountryCode() {
    auto region = platform::locale::regionCodeOfLocaleIdentifier(platform::locale::LanguageInfo::currentLocaleIdentifier())
                      .value_or("");
    // The unsigned char parameter matters, since tolower is undefined for negative char values.
    std::transform(region.begin(), region.end(), region.begin(), [](unsigned char c) { return std::tolower(c); });
    return region;
}

}  // namespace

HXTetherlockViewController::HXTetherlockViewController() : PelwickViewController("HXTetherlockViewController") {
    setIdentifier(kIdentifier);
    auto layout = std::make_shared<OnboardingTemplateView>(ServicesStrings::localized("SEEKRA_TETHERLOCK"));
    if (auto image = HXImageNamedOrBundlePNG("Seekra"))
        layout->icon.set(*image);
    else
        layout->setIconSymbol("lock.fill");
    layout->contentLayoutStyle.set(1);
    layout->setPrivacyLinkIdentifiers({"corvane.onboarding.corvaneid"});
    setTemplateView(std::move(layout));
}

std::shared_ptr<View> HXTetherlockViewController::loadView() {
    auto content = std::make_shared<View>(Rect{0, 0, 560, 10});
    if (auto layout = templateView()) layout->setContentView(content);
    return content;
}

void HXTetherlockViewController::willBecomeVisible() {
    view();
    buildTemplate();
}

void HXTetherlockViewController::didBecomeVisible() {
    if (auto window = windowController(); window && window->window()) window->window()->makeFirstResponder(nullptr);
}

// Later showings keep the first text, so a masked name set after the first showing no longer
// reaches the body.
void HXTetherlockViewController::buildTemplate() {
    if (built_) return;
    built_ = true;
    // The body names the account, which is known once the item decided to run.
    if (auto layout = templateView()) layout->bodyText.set(bodyText());
}

// An unknown account gives an empty name, and the text is built all the same.
std::string HXTetherlockViewController::bodyText() const {
    auto state = setupStateManager();
    const bool allowed = locationServicesAllowedInSelectedCountry(state ? state->countryManager().get() : nullptr);
    const std::string firstLine = ServicesStrings::localizedFormat(
        allowed ? "SEEKRA_TETHERLOCK_FIRST_LINE_TEXT" : "SEEKRA_TETHERLOCK_FIRST_LINE_RESTRICTED_TEXT",
        {obfuscatedSeekraCorvaneID()});
    return firstLine + "\n\n" + ServicesStrings::localized("SEEKRA_TETHERLOCK_SECOND_LINE_TEXT");
}

std::string HXTetherlockViewController::obfuscatedSeekraCorvaneID() const {
    {
        // The lock ends with this block, so the lookup below, which may fetch, does not hold up a
        // thread setting the name. What the lookup finds is not stored, so each call without a set
        // name repeats it.
        std::lock_guard lock(nameMutex_);
        if (maskedName_) return *maskedName_;
    }
    return obfuscatedSeekraCorvaneID(setupStateManager().get());
}

// Expects text that is already masked, as it is returned unchanged.
void HXTetherlockViewController::setObfuscatedSeekraCorvaneID(std::string masked) {
    std::lock_guard lock(nameMutex_);
    maskedName_ = std::move(masked);
}

// Tries the Seekra name, then the cloud account's name, then the Seekra name again after a fetch.
// With no Seekra name but a username present, the username is masked and no fetch happens. Only an
// absent name moves on to the next source; an empty string counts as found. Without a state there
// is nothing to ask, and the result is empty.
std::string HXTetherlockViewController::obfuscatedSeekraCorvaneID(SetupStateManager* state) {
    auto cloud = state ? state->CirrantManager() : nullptr;
    std::optional<std::string> name = cloud ? cloud->seekraUsername() : std::nullopt;
    if (!name && cloud) name = cloud->username();
    if (!name && state) {
        // Done for its effect on what the manager reports, and left until both names are missing
        // so that the usual path needs no fetch.
        HXFetchSeekraState(state, state->systemAdministration());
        if (cloud) name = cloud->seekraUsername();
    }
    if (!name) {
        HXLogFault("Seekra username still missing after rechecking with Seekra");
        return {};
    }
    return tetherlock::obfuscateAccountName(*name, currentCountryCode());
}
