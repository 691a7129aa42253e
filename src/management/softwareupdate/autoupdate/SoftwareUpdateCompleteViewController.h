#pragma once
// The pane that tells an existing user, in the per-user run after an
// upgrade, that the system update is installed. Built in code; the buttons
// are the base pane's.

#include "app/panes/PelwickViewController.h"

class SoftwareUpdateCompleteViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "Update Complete";

    SoftwareUpdateCompleteViewController();
};
