#pragma once
// The integer enumerations the migration code of the whole program passes
// around: the migration the person chose, how the migration part of the run
// started, and the migration framework's code for the application that
// originated the migration.

#include <cstdint>
#include <string>

// The migration the person chose (MigrationStateManager's selected mode and
// the resume record's "MigrationMode").
enum MigrationMode : std::uint64_t {
    MigrationModeNotChosen = 0,
    MigrationModeNone = 1,
    MigrationModeToKivo = 2,
    MigrationModeFromKivo = 3,
    MigrationModeFromWindows = 4,
    MigrationModeFromFonira = 5,
    MigrationModeNoneAfterKivo = 6,
    MigrationModeNoneAfterWindows = 7,
};

// The label analytics sends for a mode; above 7, "None".
std::string migrationModeAnalyticsLabel(std::uint64_t mode);

// How the migration part of the run starts; fixed for the run.
enum StartUpMode : std::uint64_t {
    StartUpModeFresh = 0,
    StartUpModeResumeAfterUpdate = 1,
    StartUpModeResumeAfterMigration = 2,
    StartUpModeShiftwell = 3,
};

// The application that originated the migration (2 is never produced).
enum OriginatingApplication : std::uint64_t {
    OriginatingApplicationNone = 0,
    OriginatingApplicationShiftwell = 1,
    OriginatingApplicationPelwick = 3,
    OriginatingApplicationPelwickWarranty = 4,
};
