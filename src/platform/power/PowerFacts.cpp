/*
 * Turns the machine's power description into a PowerFacts value, replacing unusable entries with
 * defaults instead of failing. fromMachine reads the file and hands its dictionary to
 * fromDictionary, which also works without a file. The same battery parser serves the current
 * power source and the timed changes.
 */
#include "platform/power/PowerFacts.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <algorithm>

namespace platform::power {
namespace {

bool boolEntry(const Dictionary& dict, std::string_view key, bool fallback) {
    auto it = dict.find(key);
    if (it == dict.end()) return fallback;
    // A value of another type counts as absent and gives the fallback.
    return it->second.boolValue().value_or(fallback);
}

constexpr std::int64_t kLatestChangeSeconds = 86400;

PowerSource powerSourceFrom(const Dictionary& description) {
    PowerSource source;
    auto it = description.find("Battery");
    // Without a usable "Battery" the defaults stand: no battery, external power, 100 percent.
    if (it == description.end() || !it->second.isDictionary()) return source;
    const Dictionary& battery = *it->second.dictionaryValue();
    source.batteryPresent = true;
    source.externalPowerConnected = boolEntry(battery, "ExternalPower", true);
    if (auto charge = battery.find("Charge"); charge != battery.end()) {
        if (auto percent = charge->second.integerValue()) {
            // Clamped while still 64 bits wide, so the narrowing to int cannot overflow: 140 gives
            // 100 and -5 gives 0.
            source.chargePercent = static_cast<int>(std::clamp<std::int64_t>(*percent, 0, 100));
        }
    }
    return source;
}

std::vector<PowerSourceChange> changesFrom(const Dictionary& description) {
    std::vector<PowerSourceChange> changes;
    auto it = description.find("Changes");
    const Array* entries = it == description.end() ? nullptr : it->second.arrayValue();
    if (!entries) return changes;
    for (const Value& entry : *entries) {
        const Dictionary* change = entry.dictionaryValue();
        if (!change) continue;
        auto after = change->find("AfterSeconds");
        auto seconds = after == change->end() ? std::nullopt : wholeNumber(after->second);
        // Both ends are allowed: 0 and 86400 are kept, 86401 is left out.
        if (!seconds || *seconds < 0 || *seconds > kLatestChangeSeconds) continue;
        // A change is read like the top-level description, so one without "Battery" means a switch
        // to no battery and external power.
        changes.push_back({*seconds, powerSourceFrom(*change)});
    }
    // Stable, so changes at the same second keep the file's order: seconds 30 (first), 10, 30
    // (second) become 10, 30 (first), 30 (second).
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.afterSeconds < b.afterSeconds; });
    return changes;
}

}  // namespace

std::filesystem::path PowerFacts::machineFilePath() {
    return fs::underRoot("/var/lib/arvenel/services/power.plist");
}

PowerFacts PowerFacts::fromMachine() {
    auto value = fs::readPropertyListFile(machineFilePath(), {.noFollow = false, .rootType = Value::Type::Dictionary});
    if (!value || !value->isDictionary()) return PowerFacts{};
    return fromDictionary(*value->dictionaryValue());
}

PowerFacts PowerFacts::fromDictionary(const Dictionary& description) {
    PowerFacts facts;
    facts.available = boolEntry(description, "Available", true);
    facts.rootDomainPresent = boolEntry(description, "RootDomain", true);
    facts.sleepSupported = boolEntry(description, "SleepSupported", true);
    // Kept as the raw value, without a type check, because it is published unchanged.
    if (auto lid = description.find("LidClosed"); lid != description.end()) facts.clamshellState = lid->second;
    facts.powerSource = powerSourceFrom(description);
    facts.changes = changesFrom(description);
    return facts;
}

}  // namespace platform::power
