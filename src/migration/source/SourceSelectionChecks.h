#pragma once
// What the source picker asks outside the migration subsystem before it
// takes a source: the update this computer needs for it (the inline-update
// pane's answer), whether this computer should join the source's beta
// programme and the sheet that asks, this system's product name, and
// whether its scrollers overlay the lists. The program wires the shared
// answers at start-up; unwired, no update is needed, no enrolment arises,
// the product name is the default text and scrollers take their width.

#include "migration/source/MigrationSourceSystem.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {
class Window;
}

struct SourceSelectionChecks {
    // 0 none, 1 minor (optional), 2 major (compulsory).
    std::function<std::uint64_t(const MigrationSourceSystem& source)> updateTypeFor;
    std::function<bool(std::int64_t sourceProgram)> shouldEnrollIntoBeta;
    // Shows the enrolment sheet on `window`; `result` gets true when the person joins.
    std::function<void(platform::ui::Window* window, const std::string& sourceName, std::int64_t sourceProgram,
                       bool compulsory, std::function<void(bool enrolled)> result)>
        showBetaSheet;
    std::function<std::string()> productName;
    // Whether the system draws overlay scrollers (they take no width of a list).
    std::function<bool()> prefersOverlayScrollers;

    std::uint64_t updateType(const MigrationSourceSystem& source) const {
        return updateTypeFor ? updateTypeFor(source) : 0;
    }
    bool shouldEnroll(std::int64_t program) const { return shouldEnrollIntoBeta && shouldEnrollIntoBeta(program); }

    // The answers the program wired (named singleton, set once at start-up).
    static SourceSelectionChecks& shared();
};
