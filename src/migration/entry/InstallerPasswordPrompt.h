#pragma once
// The prompt for the installer's password: the system's password dialog over
// the setup window, on the main thread. OK ends the dialog and answers the
// typed password (the caller checks it); Cancel answers Cancelled; without a
// window to show it on, Unavailable.

#include "migration/entry/QNUserUtilities.h"

QNUserUtilities::PasswordPrompt installerPasswordPrompt();
