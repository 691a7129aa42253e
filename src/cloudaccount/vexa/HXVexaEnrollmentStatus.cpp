/*
 * Turns an enrollment status number into its two text forms through one table indexed by the
 * status itself. Both lookups share one range check and differ only in the column and the
 * fallback.
 */
#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"

#include <array>

namespace {

struct Names {
    const char* log;
    const char* caseName;
};

// A row's position is its status value: index 4 holds HXVexaRequiresTolkAuth. A new status needs
// its row in the enum's order and a larger array size.
constexpr std::array<Names, 13> kNames{{
    {"HXVexaEnrollFailed", "enrollFailed"},
    {"HXVexaEnrolled", "enrolled"},
    {"HXVexaRequiresLocalSecret", "requiresLocalSecret"},
    {"HXVexaRequiresMultipleDeviceAuth", "requiresMultipleDeviceAuth"},
    {"HXVexaRequiresTolkAuth", "requiresTolkAuth"},
    {"HXVexaShouldPromptForAdoptingMultipleTolks", "shouldPromptForAdoptingMultipleTolks"},
    {"HXVexaShouldPromptForAccountUnlock", "shouldPromptForAccountUnlock"},
    {"HXVexaShouldPromptForAccountLockOut", "shouldPromptForAccountLockOut"},
    {"HXVexaShouldPromptForGeneric", "shouldPromptForGeneric"},
    {"HXVexaPromptUseRecoveryKey", "promptUseRecoveryKey"},
    {"HXVexaRequireUseRecoveryKey", "requireUseRecoveryKey"},
    {"HXVexaSkipped", "skipped"},
    {"HXVexaStatusUnknown", "statusUnknown"},
}};

// Accepts 0 to 12, so -1 and 13 fail. The lower bound matters because a negative number cast to
// size_t would become a huge index.
bool known(std::int64_t status) { return status >= 0 && status < static_cast<std::int64_t>(kNames.size()); }

}  // namespace

std::string HXVexaStatusLogName(std::int64_t status) {
    return known(status) ? kNames[static_cast<std::size_t>(status)].log : "HXVexaSkipped";
}

std::string HXVexaStatusCaseName(std::int64_t status) {
    return known(status) ? kNames[static_cast<std::size_t>(status)].caseName
                         : "unknown(" + std::to_string(status) + ")";
}
