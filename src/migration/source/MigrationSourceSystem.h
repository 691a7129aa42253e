#pragma once
// A source the migration framework's scanner found, as the source picker
// reads it: one object per source for as long as the scanner knows it, so
// that the picker's references to "the highlighted source" and the grid's
// items stay the same object while its state changes.

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The framework's source states.
enum SourceState : std::int64_t {
    SourceStateNotConnected = 0,
    SourceStateConnecting = 1,
    SourceStateMounting = 2,
    SourceStateConnected = 3,
    SourceStateFailed = 4,
};

class MigrationSourceSystem {
public:
    static std::shared_ptr<MigrationSourceSystem> fromValue(const platform::Value& value);
    // Takes the scanner's newer description; children of the same identifier keep their objects.
    void update(const platform::Value& value);
    // The record handed on as the final selection.
    const platform::Value& value() const { return value_; }

    std::string identifier;
    std::string displayName;
    std::int64_t kind = 0;
    std::int64_t state = 0;
    std::optional<std::int64_t> stateError;
    bool mounted = false;
    bool ineligible = false;
    std::string ineligibilityReason;
    std::string stateText;
    std::string productVersion;
    bool clientInstallation = true;
    std::int64_t betaProgram = 0;
    bool network = false;
    bool remoteShare = false;
    bool backup = false;  // a backup, or a system inside one
    bool bundle = false;  // a backup disk image
    bool encrypted = false;
    std::int64_t foundSystems = 0;
    std::int64_t totalSystems = 0;
    std::optional<platform::Date> backupDate;
    std::string volumeName;
    std::string systemName;
    bool fileProviderBusy = false;
    bool sourceKnowsPasscode = false;
    bool nearbyHint = false;
    std::int64_t networkState = 0;
    bool hasAvailableAction = false;
    // The dated backups of a backed-up system, newest first (the framework's records).
    std::vector<platform::Value> datedBackups;
    std::vector<std::shared_ptr<MigrationSourceSystem>> children;

    bool isNetworkKind() const { return kind == 10 || kind == 11; }

private:
    platform::Value value_;
};

using SourceSystemPtr = std::shared_ptr<MigrationSourceSystem>;
