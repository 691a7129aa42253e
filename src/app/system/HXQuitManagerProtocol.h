#pragma once
// The quit decision and its confirmation, as the application delegate and
// the maker menu of the shield window reach them. Main thread.

#include <cstdint>

// Raw values as callers pass them: the maker menu sends 0 and 1, the
// application's quit request 2. Other values make no reason.
enum class QuitReason : std::int64_t { shutdown = 0, restart = 1, quit = 2 };

class HXQuitManagerProtocol {
public:
    virtual ~HXQuitManagerProtocol() = default;

    // Shows the confirmation alert as a sheet on the main window and returns at
    // once; the answer is acted on when the sheet ends.
    virtual void promptForExitWith(std::int64_t quitReason) = 0;
    virtual bool allowedToExit() = 0;
    virtual bool userConfirmedQuit() const = 0;
    virtual void setUserConfirmedQuit(bool value) = 0;
};
