#pragma once
// Steps of a user creation at which a test may make the daemon stop dead, as
// a crash would, to see that its next start leaves the user database and the
// homes agreeing. The step is named by the environment variable
// ARVENEL_SYSADMIN_FAIL_AT ("after-home", "after-record", "between-users")
// and honoured only under a sandbox root, never on a real machine ("/").

#include <string_view>

namespace platform::services::sysadmin {

class CreationFailurePoint {
public:
    enum class Step {
        AfterHome,     // the (first) temporary home is made, no record is stored
        AfterRecord,   // the records are stored, no home is in place
        BetweenUsers,  // a batch's first home is in place, the next is not
    };
    static constexpr const char* kVariable = "ARVENEL_SYSADMIN_FAIL_AT";
    // The status the daemon exits with at a failure point.
    static constexpr int kExitStatus = 75;

    static std::string_view name(Step step);
    // Ends the process at once (no clean-up runs) when `step` is the one named.
    static void reached(Step step);
};

}  // namespace platform::services::sysadmin
