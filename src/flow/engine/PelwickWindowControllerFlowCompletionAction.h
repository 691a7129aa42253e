#pragma once
// What the window does after a flow item completed its pane. An unsigned word.
// The flow controller itself acts only on Forward and Back, to end a side
// trip; every action goes on to the window controller unchanged.

#include <cstdint>

enum class PelwickWindowControllerFlowCompletionAction : std::uint64_t {
    Stay = 0,  // stay on the pane with the buttons enabled again
    Forward = 1,
    Back = 2,
    Quit = 3,
    HideSpinnerAndForward = 4,
    KeepButtonsDisabled = 5,
    KeepButtonsDisabledAndHideSpinner = 6,
};
