#include "platform/power/PowerFacts.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <algorithm>

namespace platform::power {
namespace {

bool boolEntry(const Dictionary& dict, std::string_view key, bool fallback) {
    auto it = dict.find(key);
    if (it == dict.end()) return fallback;
    return it->second.boolValue().value_or(fallback);
}

PowerSource powerSourceFrom(const Dictionary& description) {
    PowerSource source;
    auto it = description.find("Battery");
    if (it == description.end() || !it->second.isDictionary()) return source;
    const Dictionary& battery = *it->second.dictionaryValue();
    source.batteryPresent = true;
    source.externalPowerConnected = boolEntry(battery, "ExternalPower", true);
    if (auto charge = battery.find("Charge"); charge != battery.end()) {
        if (auto percent = charge->second.integerValue()) {
            source.chargePercent = static_cast<int>(std::clamp<std::int64_t>(*percent, 0, 100));
        }
    }
    return source;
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
    if (auto lid = description.find("LidClosed"); lid != description.end()) facts.clamshellState = lid->second;
    facts.powerSource = powerSourceFrom(description);
    return facts;
}

}  // namespace platform::power
