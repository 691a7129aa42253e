#pragma once
// The migration engine's state, kept so that a restart of the service (or of
// the computer) finds the transfer where it was:
//
//   var/lib/arvenel/migration/state.plist   root only (0600)
//     "EngineState", "RequestType", "RequestState"   integers (MigrationStates.h;
//                                                     the request state is written
//                                                     for readers, derived on load)
//     "CombinedUpdate"                                bool
//     "Request"                                       the submitted request
//     "CopiedUsers"   [ {"ShortName", "UID"} ]        users made so far
//     "FilesCopied", "BytesCopied"                    progress when last kept
//     "Outcome"       {"Errors", "Warnings", "RestartRequired"}
//     "Crashed"                                       the crash hook already fired
//     "Restarted"                                     the restart the request asked
//                                                     for was prepared: it no
//                                                     longer asks for one
//
// Written atomically. A missing or damaged file is an idle engine.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/migration/MigrationStates.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::services::migration {

struct CopiedUser {
    std::string shortName;
    std::uint32_t uid = 0;
};

struct MigrationEngineRecord {
    platform::migration::MigrationEngineState engineState = platform::migration::MigrationEngineState::Idle;
    platform::migration::MigrationRequestType requestType = platform::migration::MigrationRequestType::None;
    bool combinedUpdate = false;
    Value request;
    std::vector<CopiedUser> copiedUsers;
    std::int64_t filesCopied = 0;
    std::int64_t bytesCopied = 0;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    bool restartRequired = false;
    // The file's crash hook has ended the service once for this request.
    bool crashed = false;
    // The request's restart was prepared; it ends after that restart.
    bool restarted = false;

    platform::migration::MigrationRequestState requestState() const {
        return platform::migration::requestStateFor(engineState);
    }

    Value toValue() const;
    static MigrationEngineRecord fromValue(const Value& value);
};

class MigrationStateStore {
public:
    static std::filesystem::path folder();
    static std::filesystem::path path();

    static MigrationEngineRecord load();
    static bool save(const MigrationEngineRecord& record, Error* error = nullptr);
};

}  // namespace platform::services::migration
