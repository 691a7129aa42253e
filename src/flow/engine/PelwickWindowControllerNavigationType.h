#pragma once
// Which button the person used to leave a pane. An unsigned word. Not to be
// confused with the index of a pane's navigation button, which orders the
// buttons differently.

#include "flow/engine/PelwickWindowControllerFlowCompletionAction.h"

#include <cstdint>

enum class PelwickWindowControllerNavigationType : std::uint64_t {
    Next = 0,
    Alternate = 1,
    Cancel = 2,
    Back = 3,
};

// The action of an item that has nothing of its own to decide: Next,
// Alternate and Cancel move forward, Back moves back. A value outside the four
// types (which no caller passes) stays on the pane.
constexpr PelwickWindowControllerFlowCompletionAction defaultFlowCompletionAction(
    PelwickWindowControllerNavigationType type) {
    switch (type) {
    case PelwickWindowControllerNavigationType::Next:
    case PelwickWindowControllerNavigationType::Alternate:
    case PelwickWindowControllerNavigationType::Cancel:
        return PelwickWindowControllerFlowCompletionAction::Forward;
    case PelwickWindowControllerNavigationType::Back:
        return PelwickWindowControllerFlowCompletionAction::Back;
    }
    return PelwickWindowControllerFlowCompletionAction::Stay;
}
