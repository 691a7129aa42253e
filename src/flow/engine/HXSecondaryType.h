#pragma once
// The secondary setup type: what refines the primary type of a run. An
// unsigned word, compared by number.

#include <cstdint>

enum class HXSecondaryType : std::uint64_t {
    None = 0,
    FLO = 1,  // first login after an upgrade
    ResumeDrummet = 2,
    UserlandMigration = 3,
    ResumeAfterUpdate = 4,
    ResumeAfterMandatoryUpdate = 5,
    ForceMDMEnrollment = 6,
    DeferredMandatoryUpdate = 7,
    LicenseFallback = 8,
    ResumePostUserSessionChange = 9,
    MDMMigration = 10,
};
