#pragma once
// The beta programme service: which programme the computer follows and
// enrolment in one. This stand-in answers from
// var/lib/arvenel/services/beta.plist (read once per version of the file):
//   "CurrentProgram"   text (or whole number): the programme the computer is enrolled in
//   "Enrolled"         boolean: the computer is enrolled (default false)
//   "EnrollmentError"  whole number: enrolling fails with this code of kErrorDomain
// Enrolling is recorded as "betaEnrollment" in actions.jsonl, with the
// programme or the fact that a management token was given (never the token),
// and answered on a background queue. Any thread.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform::beta {

inline constexpr const char* kErrorDomain = "corvane.BetaProgram.ErrorDomain";

class BetaProgramService {
public:
    using Completion = std::function<void(std::optional<Error> error)>;

    static std::optional<std::string> currentProgram();
    // The programme as its number; 0 when none, or when it is not a number.
    static std::int64_t currentProgramNumber();
    static bool isEnrolled();
    // Enrols with the token device management gave; the completion comes once.
    static void enrollWithManagementToken(const Secret& token, Completion completion);
    // Enrols in the named programme.
    static void enrollInProgram(const std::string& program, Completion completion);

    static std::filesystem::path scriptPath();

private:
    static void enroll(Dictionary details, Completion completion);
};

}  // namespace platform::beta
