#pragma once
// The index of a pane's navigation button, used by every button-menu
// operation of a pane. It orders the buttons differently from
// PelwickWindowControllerNavigationType, and the two are never converted into
// each other. A signed integer: an index outside 0 to 3 names no button.

#include <cstdint>

enum class PelwickNavigateButton : std::int64_t {
    Forward = 0,    // the primary (Continue) button
    Back = 1,
    Alternate = 2,  // the secondary button
    Cancel = 3,
};
