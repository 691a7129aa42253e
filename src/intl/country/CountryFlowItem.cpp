/*
 * Turns the row chosen on the country pane into settings for the whole machine. The descriptor's
 * factory makes the item, which builds its pane on first use and hands it the managers it needs.
 * Leaving forward hops twice: to the main thread, where the pane is stopped and its selection
 * read, then to a background queue, where commit does the writes. The reply is moved along with
 * each hop, so whichever branch ends the journey is the one that answers. The notification poster
 * is shared by the process and guarded by a mutex, because commit reads it off the main thread.
 */
#include "intl/country/CountryFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "app/system/FrankenDrummetManagerProtocol.h"
#include "app/system/HXDistributedNotificationPosting.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/ProximityZeltEnrollmentManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "intl/country/CountryController.h"
#include "intl/country/CountryList.h"
#include "intl/country/CountryManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/StringTable.h"

#include <fmt/format.h>

#include <mutex>

using Action = PelwickWindowControllerFlowCompletionAction;
using platform::Value;

namespace {

std::mutex posterMutex;
std::shared_ptr<HXDistributedNotificationPosting> poster;

void postLanguagePreferencesChanged() {
    std::shared_ptr<HXDistributedNotificationPosting> target;
    {
        // The pointer is copied under the lock and used after it is released, so a slow post, or
        // one that sets the poster again, cannot block on this mutex. The copy also keeps the
        // poster alive if it is replaced meanwhile.
        std::lock_guard lock(posterMutex);
        target = poster;
    }
    if (target) target->postNotification(CountryFlowItem::kLanguagePreferencesChanged);
}

}  // namespace

void CountryFlowItem::setDistributedNotifications(std::shared_ptr<HXDistributedNotificationPosting> notifications) {
    std::lock_guard lock(posterMutex);
    poster = std::move(notifications);
}

HXFlowItemDescriptor CountryFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::Country;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
    // Yields null, and so no item, when there is no state, no drummet manager, or a country
    // manager that is not the concrete CountryManager which the item and its pane work with.
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        if (!state || !state->drummetManager()) return nullptr;
        auto manager = std::dynamic_pointer_cast<CountryManager>(state->countryManager());
        if (!manager) return nullptr;
        // The flow has reached the pane: its list is needed soon, whether or
        // not the first frame is out yet.
        CountryManager::prepareInBackground(manager);
        return std::make_shared<CountryFlowItem>(state, std::move(manager));
    };
    return descriptor;
}

// The state is held weakly, so each use locks it and copes with null; the country manager is
// owned, so commit can rely on it even after the state has gone.
CountryFlowItem::CountryFlowItem(std::shared_ptr<SetupStateManager> state, std::shared_ptr<CountryManager> manager)
    : state_(state), manager_(std::move(manager)) {}

std::shared_ptr<CountryController> CountryFlowItem::pane() {
    if (!pane_) {
        pane_ = std::make_shared<CountryController>(manager_);
        // This wiring happens once. If the state is already gone at the first call, the pane is
        // kept without these managers and later calls do not add them.
        if (auto state = state_.lock()) {
            pane_->setSetupStateManager(state);
            pane_->setLegalManager(state->legalAndRegulatoryManager());
            pane_->setAutoAdvanceManager(state->autoAdvanceManager());
            pane_->setMultilingualManager(state->multilingualManager());
            pane_->setCloudConfigurationManager(state->cloudConfigurationManager());
            pane_->setWiFiManager(state->wifiManager());
            pane_->setLanguageCookieHandler(state->languageCookieHandler());
            pane_->setProximityZeltEnrollmentManager(state->proximityZeltEnrollmentManager());
        }
        pane_->view();
    }
    return pane_;
}

std::shared_ptr<PelwickViewController> CountryFlowItem::viewController() { return pane(); }

void CountryFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                        CompletionReply reply) {
    // Back answers Stay whether or not the return is allowed: the language chooser is reached
    // through the drummet manager, not by a move within this flow.
    if (navigationType == PelwickWindowControllerNavigationType::Back) {
        if (HXLanguageChooserReturnAllowed()) {
            if (auto state = state_.lock())
                if (auto drummet = state->drummetManager()) drummet->goBackToLanguageChooser();
        }
        return reply(Action::Stay);
    }
    // The pane is read on the main thread; the commit then goes on off it.
    std::weak_ptr<CountryFlowItem> weak = weak_from_this();
    platform::onMainThread([weak, reply = std::move(reply)]() mutable {
        auto self = weak.lock();
        // The item may be gone before the main thread gets here; the reply is still given, so the
        // flow is not left waiting for it.
        if (!self) return reply(Action::Forward);
        auto pane = self->pane();
        // Comes before the enrollment check so that the greeting and the observers end on both
        // ways forward.
        pane->stopNarrexAndCleanUpObservers();
        if (self->movesToProximityEnrollment()) {
            HXLOG_AT("-[CountryFlowItem flowItemCompleted:]",
                     "Skipping country setting and moving ahead to Zelt proximity pairing");
            return reply(Action::Forward);
        }
        Value selected = pane->userSelectedCountry();
        // The strong self keeps the item, and with it the manager, alive until commit has
        // finished. Only the value read above crosses to the queue; the pane is not touched there.
        platform::DispatchQueue::global(platform::QoS::UserInitiated)
            ->async([self, selected = std::move(selected), reply = std::move(reply)]() mutable {
                self->commit(std::move(selected), std::move(reply));
            });
    });
}

bool CountryFlowItem::movesToProximityEnrollment() const {
    auto state = state_.lock();
    auto enrollment = state ? state->proximityZeltEnrollmentManager() : nullptr;
    return enrollment && enrollment->shouldTransitionToProximityEnrollment();
}

void CountryFlowItem::commit(Value selected, CompletionReply reply) {
    const char* const where = "-[CountryFlowItem flowItemCompleted:]";
    auto state = state_.lock();
    // Must come before the analytics call, which reads the English name and the suggested flag
    // back from the manager.
    manager_->setUserSelectedCountry(selected);
    if (state) {
        if (auto analytics = state->analyticsManager())
            analytics->noteSelectedCountry(manager_->selectedCountryNameInEnglish(),
                                           manager_->userSelectedSuggestedCountry());
    }
    const std::string code = CountryList::codeOf(selected);
    // Without a code the country, locale and language writes are skipped, but the notification,
    // the keyboard and dictation settings and the reply below still happen.
    if (!code.empty()) {
        manager_->setSystemCountryWithISOCode(code);
        const auto languages = manager_->setSystemLocaleWithISOCode(code);
        // The process reads its languages afresh from here on.
        if (!languages.empty()) platform::StringTable::setPreferredLanguages(languages);
        HXLOGF_AT(where, "User has chosen {}, set locale to: {}. result=({},{})", code,
                  manager_->userSelectedLocaleIdentifier().value_or("nil"),
                  CountryManager::currentISOLanguageCode().value_or("nil"),
                  CountryManager::systemISOCountryCode().value_or("nil"));
    }
    HXLOGF_AT(where, "Current locale: {}", CountryManager::readingLocale());
    // Posted after the writes, so a listener that reads the preferences in response finds the new
    // ones.
    postLanguagePreferencesChanged();
    HXNeighbourDefaults::applyLanguageKeyboardDictationSettings(state ? state->multilingualManager().get() : nullptr);
    // Comes last, so the flow moves on only once the calls above have returned.
    reply(Action::Forward);
}
