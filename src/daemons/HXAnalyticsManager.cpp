/*
 * Gathers values measured during setup into dictionaries and turns finished timers into events. A
 * note is packed into a task for one serial queue, so the dictionaries need no lock and notes take
 * effect in the order they were queued. A note has therefore not necessarily landed when its
 * method returns. Ending a timer either calls the sender from the queue or stores a callable in a
 * map under a mutex. The launch types and the flag for encryption already being on are atomics,
 * written directly on the caller's thread.
 */
#include "daemons/HXAnalyticsManager.h"

#include "app/panes/HXLogManager.h"
#include "daemons/HXAnalyticsManagerLabels.h"
#include "platform/analytics/AnalyticsEventService.h"

#include <algorithm>
#include <chrono>
#include <utility>

using platform::Dictionary;
using platform::Value;

namespace {

// Compared with the stored primary type to decide whether a launch reason belongs in the payload.
constexpr std::uint64_t kPrimaryTypeMiniDrummet = 1;

// A reading of the process clock as the date the state array carries.
Value dateOfClockReading(platform::TimePoint reading) {
    using std::chrono::duration_cast;
    // The date is only a container: its distance from the epoch is the clock's own reading, so it
    // must be turned back with clockReadingOfDate() and not be read as a calendar time.
    return Value(platform::Date::fromTimePoint(
        platform::Date::TimePoint(duration_cast<platform::Date::Duration>(reading.time_since_epoch()))));
}

// Inverse of dateOfClockReading(). Both directions keep the distance from the epoch and change
// only the duration unit.
platform::TimePoint clockReadingOfDate(const platform::Date& date) {
    return platform::TimePoint(
        std::chrono::duration_cast<platform::Duration>(date.exactTimePoint().time_since_epoch()));
}

// Domain "net" with key "join" gives "net-join"; without a domain the name is "join". Starting and
// ending must build names the same way, or the timer is not found.
std::string timerName(std::string_view key, std::optional<std::string_view> domain) {
    return domain ? fmt::format("{}-{}", *domain, key) : std::string(key);
}

// Used for the log line only; a missing text is never stored as "(null)".
std::string textOrNull(const std::optional<std::string>& text) { return text.value_or("(null)"); }

// Keeps "no label" distinct from an empty label: nullopt makes noteValue() remove the key.
std::optional<Value> labelValue(std::optional<std::string> label) {
    if (!label) return std::nullopt;
    return Value(std::move(*label));
}

}  // namespace

std::shared_ptr<HXAnalyticsManager> HXAnalyticsManager::sharedManager() {
    // Never destroyed: work may be noted from any thread until the process ends.
    static auto* const shared = new std::shared_ptr<HXAnalyticsManager>(create());
    return *shared;
}

std::shared_ptr<HXAnalyticsManager> HXAnalyticsManager::create(Sender send) {
    // An empty std::function throws when called, so the default is filled in before construction
    // and send_ is always callable.
    if (!send) send = &platform::analytics::AnalyticsEventService::send;
    // The constructor is private, which rules out make_shared. Ownership by a shared_ptr is
    // required because onQueue() calls shared_from_this().
    return std::shared_ptr<HXAnalyticsManager>(new HXAnalyticsManager(std::move(send)));
}

HXAnalyticsManager::HXAnalyticsManager(Sender send)
    : send_(std::move(send)), messageQueue_(platform::DispatchQueue::makeSerial("MTManagerQueue")) {}

void HXAnalyticsManager::onQueue(std::function<void(HXAnalyticsManager&)> task) {
    // The strong reference lets a queued task outlive the caller's last reference to the
    // collector.
    messageQueue_->async([self = shared_from_this(), task = std::move(task)] { task(*self); });
}

// The dictionary is named by a member pointer, so the caller's thread never touches it; it is
// looked up on the collector inside the task. A value replaces an earlier one under the same key,
// and nullopt erases it, so a stale value does not stay behind.
void HXAnalyticsManager::noteValue(Dictionary HXAnalyticsManager::*dictionary, std::string key,
                                   std::optional<Value> value) {
    onQueue([dictionary, key = std::move(key), value = std::move(value)](HXAnalyticsManager& self) {
        Dictionary& target = self.*dictionary;
        if (value)
            target.insert_or_assign(key, *value);
        else
            target.erase(key);
    });
}

void HXAnalyticsManager::addMessage(const std::string& name, std::function<void()> send) {
    // The lock covers only the map change; the callable is stored here, not run. The last event
    // stored under a name wins.
    std::lock_guard lock(messageBlocksLock_);
    messageBlocks_.insert_or_assign(name, std::move(send));
}

// MARK: - Launch information, timers, pane count

void HXAnalyticsManager::setDrummetLaunchInformation(std::uint64_t primaryType, std::uint64_t secondaryType,
                                                     std::uint64_t launchReason) {
    // Written without the queue, so a label asked for right after this call already reflects the
    // new numbers.
    primaryDrummetType_ = primaryType;
    secondaryDrummetType_ = secondaryType;
    miniDrummetLaunchReason_ = launchReason;
}

void HXAnalyticsManager::startTimerForKey(std::string_view key, std::optional<std::string_view> domain) {
    // The clock is read before the task is queued, so a busy queue does not make the start look
    // later than it was.
    const Value start = dateOfClockReading(platform::Clock::current().now());
    onQueue([name = timerName(key, domain), start](HXAnalyticsManager& self) {
        self.timers_.insert_or_assign(name, start);
    });
}

void HXAnalyticsManager::endTimerForKey(std::string_view key, std::optional<std::string_view> domain, bool sendNow) {
    // The string views may point at text that is gone when the task runs, so key and domain are
    // copied into strings.
    onQueue([key = std::string(key), domain = domain ? std::optional<std::string>(*domain) : std::nullopt,
             sendNow](HXAnalyticsManager& self) {
        // A timer started without a domain can be ended with one.
        std::string name = timerName(key, domain);
        // With domain "net" and key "join", "net-join" is tried first and then "join". The name
        // that matched is kept, because it also names the waiting event below.
        auto timer = self.timers_.find(name);
        if (timer == self.timers_.end()) {
            name = key;
            timer = self.timers_.find(name);
        }
        if (timer == self.timers_.end()) return;
        const auto start = timer->second.dateValue();
        // The start is taken out first, since erasing invalidates the iterator. The timer is
        // removed even when no event follows, so ending it a second time finds nothing.
        self.timers_.erase(timer);
        // The domain serves as the event's name, so without one there is nothing to send. An entry
        // that holds no date gives no duration either.
        if (!domain || !start) return;

        const auto elapsed = platform::Clock::current().now() - clockReadingOfDate(*start);
        // A start at 100 s and an end at 112.5 s give 12.5. A start that lies ahead of the current
        // reading gives 0 instead of a negative time.
        const double runningTime = std::max(0.0, std::chrono::duration<double>(elapsed).count());
        // The payload carries the plain key, even when the timer was stored with its domain in
        // front.
        Value payload = Value::dictionary({{"running_time", runningTime}, {"name", key}});
        if (sendNow) {
            self.sendEvent(*domain, payload);
            return;
        }
        // The callable is stored in the collector's own map; a strong reference there would form a
        // cycle and keep the collector alive.
        std::weak_ptr<HXAnalyticsManager> weakSelf = self.weak_from_this();
        // Stored under the timer's name, not the event's, so two timers of one domain wait side by
        // side, while ending the same timer again replaces its earlier event.
        self.addMessage(name, [weakSelf, event = *domain, payload = std::move(payload)] {
            if (auto strong = weakSelf.lock()) strong->sendEvent(event, payload);
        });
    });
}

void HXAnalyticsManager::incrementPaneCount() {
    onQueue([](HXAnalyticsManager& self) { ++self.paneCount_; });
}

void HXAnalyticsManager::decrementPaneCount() {
    onQueue([](HXAnalyticsManager& self) {
        // The count stops at zero: a decrement without a matching increment is ignored.
        if (self.paneCount_ > 0) --self.paneCount_;
    });
}

void HXAnalyticsManager::logPaneCount() {
    onQueue([](HXAnalyticsManager& self) {
        // Copies the count as it stands now. If 5 is logged and a sixth pane follows, both
        // dictionaries keep 5 until the next call.
        self.initialSetupAnalytics_.insert_or_assign("paneCount", Value(self.paneCount_));
        self.drummetAnalytics_.insert_or_assign("paneCount", Value(self.paneCount_));
    });
}

void HXAnalyticsManager::noteMiniDrummetRequired(bool, std::uint64_t) {}

// MARK: - Values of the grouped events

void HXAnalyticsManager::optedInToFeature(bool optedIn, std::string_view key) {
    noteValue(&HXAnalyticsManager::featureOptIn_, std::string(key), Value(optedIn));
}

// Shares its keys with optedInToFeature(), so the later of the two calls for a key decides what is
// kept. Null details remove the entry.
void HXAnalyticsManager::optedInToFeatureWithDetails(const Value& details, std::string_view key) {
    noteValue(&HXAnalyticsManager::featureOptIn_, std::string(key),
              details.isNull() ? std::nullopt : std::optional<Value>(details));
}

void HXAnalyticsManager::noteFeaturesOfferedInExpressSetup(const Value& featureList, bool accepted) {
    // One task sets all three entries, so no other queued work can see the list without the
    // matching answer. A null list also clears one noted earlier.
    onQueue([featureList, accepted](HXAnalyticsManager& self) {
        self.expressAnalytics_.insert_or_assign("paneShown", Value(true));
        if (featureList.isNull())
            self.expressAnalytics_.erase("featureList");
        else
            self.expressAnalytics_.insert_or_assign("featureList", featureList);
        self.expressAnalytics_.insert_or_assign("acceptedOfferedSettings", Value(accepted));
    });
}

void HXAnalyticsManager::settingDiffersForFeature(std::string_view feature, bool expressValue, bool newValue) {
    // Express true and new false become "On" and "Off", which the string version records as
    // different.
    settingDiffersForFeatureStrings(feature, expressValue ? "On" : "Off", newValue ? "On" : "Off");
}

void HXAnalyticsManager::settingDiffersForFeatureStrings(std::string_view feature,
                                                         std::optional<std::string> expressValue,
                                                         std::optional<std::string> newValue) {
    onQueue([feature = std::string(feature), expressValue = std::move(expressValue),
             newValue = std::move(newValue)](HXAnalyticsManager& self) {
        // A comparison needs both sides. With one missing nothing is written, and entries from an
        // earlier call for the feature stay as they were.
        if (!expressValue || !newValue) {
            HXLOGF_AT("-[HXAnalyticsManager settingDiffersForFeature:expressValueString:newValueString:]_block_invoke",
                      "skipping analytics message for {} with express value {} and new value {}", feature,
                      textOrNull(expressValue), textOrNull(newValue));
            return;
        }
        Dictionary& express = self.expressAnalytics_;
        // For feature "x" with "On" and "Off" this stores settingDifferent_x = 1, chosenValue_x =
        // "Off" and expressValue_x = "On". Equal texts store the number 0; the comparison is
        // exact, including case.
        express.insert_or_assign(fmt::format("settingDifferent_{}", feature),
                                 Value(*expressValue != *newValue ? 1 : 0));
        express.insert_or_assign(fmt::format("chosenValue_{}", feature), Value(*newValue));
        express.insert_or_assign(fmt::format("expressValue_{}", feature), Value(*expressValue));
    });
}

// The feature is part of the key, so features do not overwrite one another; a second result for
// the same feature replaces the first.
void HXAnalyticsManager::hitFeatureEligibilityCase(std::string_view feature, std::string_view result) {
    noteValue(&HXAnalyticsManager::drummetAnalytics_, fmt::format("eligibilityCase_{}", feature), Value(result));
}

void HXAnalyticsManager::noteUserConnectedDuringDrummet(bool connected) {
    noteValue(&HXAnalyticsManager::drummetAnalytics_, "internetConnected", Value(connected));
}

void HXAnalyticsManager::noteMigrationMode(std::int64_t mode) {
    noteValue(&HXAnalyticsManager::drummetAnalytics_, "migrationMode", Value(stringForMigrationMode(mode)));
}

void HXAnalyticsManager::noteKivoRequiresDeferredMandatoryUpdate(bool required) {
    noteValue(&HXAnalyticsManager::drummetAnalytics_, "requiresDeferredMandatoryUpdate", Value(required));
}

void HXAnalyticsManager::noteOptionalMandatoryUpdateSkipped(bool skipped) {
    noteValue(&HXAnalyticsManager::drummetAnalytics_, "optionalMandatoryUpdateSkipped", Value(skipped));
}

// A method without a label removes the key, along with any label noted before.
void HXAnalyticsManager::noteFDERecoveryKeyMethod(std::int64_t method) {
    noteValue(&HXAnalyticsManager::fdeAnalytics_, "recoveryKeyMethod",
              labelValue(HXAnalyticsManagerLabels::recoveryKeyMethod(method)));
}

void HXAnalyticsManager::noteFDEForRecoveryKeyRepair(bool repair) {
    noteValue(&HXAnalyticsManager::fdeAnalytics_, "isRecoveryKeyRepair", Value(repair));
}

// Treated like the recovery key method: a kind without a label clears the earlier entry.
void HXAnalyticsManager::noteHardwareKind(std::int64_t kind) {
    noteValue(&HXAnalyticsManager::fdeAnalytics_, "hardwareType",
              labelValue(HXAnalyticsManagerLabels::hardwareKind(kind)));
}

void HXAnalyticsManager::noteFDEWasOffered(bool offered) {
    onQueue([offered](HXAnalyticsManager& self) {
        // Check and write share one task, so no other note can slip in between. An earlier false
        // can still become true: the calls false, true, false leave true.
        const auto noted = self.fdeAnalytics_.find("dravikOffered");
        if (noted != self.fdeAnalytics_.end() && noted->second.truthValue()) {
            HXLOG_AT("-[HXAnalyticsManager noteFDEWasOffered:]_block_invoke", "Already noted that FDE was offered.");
            return;
        }
        self.fdeAnalytics_.insert_or_assign("dravikOffered", Value(offered));
    });
}

void HXAnalyticsManager::noteFDEWasEnabled(bool enabled) {
    noteValue(&HXAnalyticsManager::fdeAnalytics_, "dravikEnabled", Value(enabled));
}

void HXAnalyticsManager::noteFDEWasAutoEnabled(bool enabled) {
    noteValue(&HXAnalyticsManager::fdeAnalytics_, "dravikAutoEnabled", Value(enabled));
}

void HXAnalyticsManager::noteFDEWasEnabledInExpress(bool enabled) {
    noteValue(&HXAnalyticsManager::fdeAnalytics_, "isEnabledInExpress", Value(enabled));
}

void HXAnalyticsManager::noteBootVolumeIsInternal(bool internal) {
    noteValue(&HXAnalyticsManager::fdeAnalytics_, "isBootVolumeInternal", Value(internal));
}

void HXAnalyticsManager::noteCirrantIsSignedIn(bool signedIn) {
    onQueue([signedIn](HXAnalyticsManager& self) {
        // The same key goes into three dictionaries in one task, so they cannot disagree about the
        // sign-in between two tasks.
        for (Dictionary* analytics : {&self.fdeAnalytics_, &self.initialSetupAnalytics_, &self.drummetAnalytics_})
            analytics->insert_or_assign("isSignedIntoCorvaneID", Value(signedIn));
    });
}

// Uses the same key and labels as noteMigrationMode() but another dictionary, so neither call
// overwrites the other.
void HXAnalyticsManager::noteUserSelectedPelwickMigrationMode(std::int64_t mode) {
    noteValue(&HXAnalyticsManager::initialSetupAnalytics_, "migrationMode", Value(stringForMigrationMode(mode)));
}

// Stores the type as a number, although the key reads like a flag.
void HXAnalyticsManager::noteManagedMigrationConfigurationType(std::uint64_t type) {
    noteValue(&HXAnalyticsManager::initialSetupAnalytics_, "isMigrationManaged", Value(type));
}

void HXAnalyticsManager::noteUsedProximityDataForSetup(bool used) {
    onQueue([used](HXAnalyticsManager& self) {
        self.initialSetupAnalytics_.insert_or_assign("usedProximityDataForSetup", Value(used));
        // Follows the latest call, so a later false switches it off again. It is a plain bool and
        // must be changed on the queue only.
        self.recordProximityAnalytics_ = used;
    });
}

// This and the other proximity notes are stored whatever recordProximityAnalytics_ says.
void HXAnalyticsManager::noteUserUsedVisualProximityPairing(bool used) {
    noteValue(&HXAnalyticsManager::proximitySetupAnalytics_, "usedVisualProximityPairing", Value(used));
}

void HXAnalyticsManager::noteNetworkJoinedUsingProximityData(bool joined) {
    noteValue(&HXAnalyticsManager::proximitySetupAnalytics_, "joinedNetworkUsingProximityData", Value(joined));
}

void HXAnalyticsManager::noteProximityConnectionAvailableForCorvaneAccountSignIn(bool available) {
    noteValue(&HXAnalyticsManager::proximitySetupAnalytics_, "proximityAvailableForCorvaneAccount", Value(available));
}

void HXAnalyticsManager::noteProximityCorvaneAccountSignInSuccess(bool success) {
    noteValue(&HXAnalyticsManager::proximitySetupAnalytics_, "proximityCorvaneAccountSignInResult", Value(success));
}

// Takes effect at once, ahead of notes still waiting in the queue.
void HXAnalyticsManager::noteFDEIsAlreadyEnabled() { fdeIsAlreadyEnabled_ = true; }

// MARK: - Labels and sending

std::string HXAnalyticsManager::stringForDrummetPrimaryType() const {
    return HXAnalyticsManagerLabels::primaryType(primaryDrummetType_.load());
}

std::string HXAnalyticsManager::stringForDrummetSecondaryType() const {
    return HXAnalyticsManagerLabels::secondaryType(secondaryDrummetType_.load());
}

std::string HXAnalyticsManager::stringForMiniDrummetLaunchReason(std::uint64_t reason) {
    return HXAnalyticsManagerLabels::miniDrummetLaunchReason(reason);
}

std::string HXAnalyticsManager::stringForMigrationMode(std::int64_t mode) {
    return HXAnalyticsManagerLabels::migrationMode(mode);
}

// Writes into the caller's dictionary, replacing entries of the same names and leaving the others
// alone. The caller must make sure that nothing else uses that dictionary meanwhile.
void HXAnalyticsManager::addDrummetInformationToAnalytics(Dictionary& analytics) const {
    analytics.insert_or_assign("primaryDrummetType", Value(stringForDrummetPrimaryType()));
    analytics.insert_or_assign("secondaryDrummetType", Value(stringForDrummetSecondaryType()));
    // For another primary type the reason is not added, and an entry already present is not
    // removed.
    if (primaryDrummetType_.load() == kPrimaryTypeMiniDrummet)
        analytics.insert_or_assign("miniDrummetLaunchReason",
                                   Value(stringForMiniDrummetLaunchReason(miniDrummetLaunchReason_.load())));
}

// Runs the sender on the calling thread without queueing or taking a lock; send_ is const, so it
// cannot change under a caller.
void HXAnalyticsManager::sendEvent(const std::string& name, const Value& payload) const { send_(name, payload); }
