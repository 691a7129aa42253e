/*
 * Turns the scanner's dictionaries into source objects and keeps those objects across newer
 * descriptions. A new source is a blank object passed through the same update as a known one, so
 * both follow one set of defaults. An update replaces every public field from the record, then
 * matches children by identifier and recurses into them, so the tree's content changes while
 * pointers to surviving nodes stay valid.
 */
#include "migration/source/MigrationSourceSystem.h"

#include "platform/foundation/WholeNumber.h"

namespace {

std::string text(const platform::Value& dictionary, std::string_view key) {
    const platform::Value* value = dictionary.find(key);
    return value && value->stringValue() ? *value->stringValue() : std::string();
}

// Gives 0 both for a missing key and for a value that is no whole number, so a caller that must
// tell absence from 0 looks the key up itself, as update does for StateError.
std::int64_t number(const platform::Value& dictionary, std::string_view key) {
    const platform::Value* value = dictionary.find(key);
    return value ? platform::wholeNumber(*value).value_or(0) : 0;
}

bool flag(const platform::Value& dictionary, std::string_view key, bool fallback = false) {
    const platform::Value* value = dictionary.find(key);
    return value ? value->truthValue() : fallback;
}

}  // namespace

std::shared_ptr<MigrationSourceSystem> MigrationSourceSystem::fromValue(const platform::Value& value) {
    auto system = std::make_shared<MigrationSourceSystem>();
    system->update(value);
    return system;
}

void MigrationSourceSystem::update(const platform::Value& value) {
    value_ = value;
    identifier = text(value, "ID");
    displayName = text(value, "Name");
    kind = number(value, "Kind");
    state = number(value, "State");
    stateError.reset();
    if (value.find("StateError")) stateError = number(value, "StateError");
    mounted = flag(value, "Mounted");
    ineligible = flag(value, "Ineligible");
    ineligibilityReason = text(value, "IneligibilityReason");
    stateText = text(value, "StateText");
    productVersion = text(value, "Version");
    // Defaults to true: a record that says nothing here must not count as a server installation,
    // which would bring up the picker's server alert.
    clientInstallation = flag(value, "ClientInstallation", true);
    betaProgram = number(value, "BetaProgram");
    network = flag(value, "Network");
    remoteShare = flag(value, "RemoteShare");
    backup = flag(value, "Backup");
    bundle = flag(value, "Bundle");
    encrypted = flag(value, "Encrypted");
    foundSystems = number(value, "FoundSystems");
    totalSystems = number(value, "TotalSystems");
    backupDate.reset();
    if (const platform::Value* date = value.find("BackupDate")) backupDate = date->dateValue();
    volumeName = text(value, "VolumeName");
    systemName = text(value, "SystemName");
    fileProviderBusy = flag(value, "FileProviderBusy");
    sourceKnowsPasscode = flag(value, "SourceKnowsPasscode");
    nearbyHint = flag(value, "NearbyHint");
    networkState = number(value, "NetworkState");
    hasAvailableAction = flag(value, "HasAction");
    // Emptied first because records are appended below; an update without the key must leave no
    // old backups behind.
    datedBackups.clear();
    if (const platform::Value* dated = value.find("DatedBackups"); dated && dated->arrayValue())
        for (const platform::Value& record : *dated->arrayValue())
            if (record.isDictionary()) datedBackups.push_back(record);

    // Built beside the old list, which must stay whole while it is searched for matching
    // identifiers. A child absent from the new record loses this parent's reference at the final
    // assignment.
    std::vector<std::shared_ptr<MigrationSourceSystem>> next;
    if (const platform::Value* list = value.find("Children"); list && list->arrayValue()) {
        for (const platform::Value& item : *list->arrayValue()) {
            const std::string id = text(item, "ID");
            std::shared_ptr<MigrationSourceSystem> kept;
            for (const auto& child : children)
                if (child->identifier == id) kept = child;
            if (kept)
                kept->update(item);
            else
                kept = fromValue(item);
            next.push_back(std::move(kept));
        }
    }
    children = std::move(next);
}
