/*
 * Maps a migration mode to its analytics label with one switch.
 */
#include "flow/neighbours/MigrationTypes.h"

std::string migrationModeAnalyticsLabel(std::uint64_t mode) {
    switch (mode) {
        case MigrationModeToKivo:
            return "To Kivo";
        case MigrationModeFromKivo:
            return "From Kivo";
        case MigrationModeFromWindows:
            return "From Windows";
        case MigrationModeFromFonira:
            return "From Fonira";
        case MigrationModeNoneAfterKivo:
            return "None (originally from Kivo)";
        case MigrationModeNoneAfterWindows:
            return "None (originally from Windows)";
        // Takes 0 and 1 as well as values above 7, so an unset mode and no migration share a
        // label.
        default:
            return "None";
    }
}
