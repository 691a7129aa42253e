// The state kept across the switch from the setup user to the new user.

#include "app/panes/HXLogManager.h"
#include "daemons/HXAnalyticsManager.h"

#include <algorithm>
#include <array>
#include <utility>

using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kApplyName = "-[HXAnalyticsManager applyAnalyticsDataFromArray:]_block_invoke";

void logWrongType(std::size_t index, const char* name) {
    HXLOGF_FAULT_AT(kApplyName, "Analytics data entry {} ({}) has the wrong type, keeping the current value", index,
                    name);
}

}  // namespace

Value HXAnalyticsManager::analyticsData() const {
    Value data;
    // The block may fill a local by reference only because sync waits for it. The order of the
    // entries is the format: applyAnalyticsDataFromArray reads them back by index, so both methods
    // and kAnalyticsDataCount have to change together.
    messageQueue_->sync([this, &data] {
        data = Value::array({Value(timers_), Value(paneCount_), Value(featureOptIn_), Value(drummetAnalytics_),
                             Value(proximitySetupAnalytics_), Value(initialSetupAnalytics_)});
    });
    return data;
}

void HXAnalyticsManager::applyAnalyticsDataFromArray(const Value& array) {
    // Entries are known by position alone, so a wrong count rejects the whole array. After that
    // the fixed indexes below are valid, and an entry of the wrong type costs only itself.
    if (!array.isArray() || array.size() != kAnalyticsDataCount) {
        HXLOG_FAULT_AT("-[HXAnalyticsManager applyAnalyticsDataFromArray:]",
                       "Attempting to apply invalid analytics data, bailing!");
        return;
    }
    // The array comes from another process: every entry is checked before it
    // replaces the collector's own, and is copied, since later notes change it.
    onQueue([entries = *array.arrayValue()](HXAnalyticsManager& self) {
        if (!self.applyTimers(entries[0])) logWrongType(0, "timers");
        if (!self.applyPaneCount(entries[1])) logWrongType(1, "paneCount");
        const std::array<std::pair<const char*, Dictionary HXAnalyticsManager::*>, 4> dictionaries = {{
            {"featureOptIn", &HXAnalyticsManager::featureOptIn_},
            {"drummetAnalytics", &HXAnalyticsManager::drummetAnalytics_},
            {"proximitySetupAnalytics", &HXAnalyticsManager::proximitySetupAnalytics_},
            {"initialSetupAnalytics", &HXAnalyticsManager::initialSetupAnalytics_},
        }};
        for (std::size_t i = 0; i < dictionaries.size(); ++i) {
            // Timers and pane count take the first two places, so dictionary i sits at i + 2:
            // proximitySetupAnalytics, with i = 2, is entry 4.
            const Value& entry = entries[i + 2];
            if (const Dictionary* restored = entry.dictionaryValue())
                self.*dictionaries[i].second = *restored;
            else
                logWrongType(i + 2, dictionaries[i].first);
        }
    });
}

// All or nothing: a single value that is not a date leaves timers_ untouched. An empty dictionary
// passes, since all_of over nothing is true, and clears the timers.
bool HXAnalyticsManager::applyTimers(const Value& entry) {
    const Dictionary* timers = entry.dictionaryValue();
    if (!timers) return false;
    const bool allDates =
        std::all_of(timers->begin(), timers->end(), [](const auto& timer) { return timer.second.isDate(); });
    if (!allDates) return false;
    timers_ = *timers;
    return true;
}

// The restored count replaces the current one and is not added to it, so panes counted before the
// restore drop out.
bool HXAnalyticsManager::applyPaneCount(const Value& entry) {
    const std::optional<std::int64_t> count = entry.integerValue();
    if (!count) return false;
    paneCount_ = *count;
    return true;
}
