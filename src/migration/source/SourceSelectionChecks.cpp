/*
 * Builds the shared checks at the first call and keeps them.
 */
#include "migration/source/SourceSelectionChecks.h"

SourceSelectionChecks& SourceSelectionChecks::shared() {
    static SourceSelectionChecks checks;
    return checks;
}
