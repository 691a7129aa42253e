#pragma once
// The lifecycle manager as other parts of the program hold it: the work at the
// edges of a setup run (before and after the setup window), shut-down and
// restart through the daemon, the return to the firmware's language chooser,
// and the quit flags that tell the application delegate a quit is expected.
// The application delegate makes the one instance; the state object and the
// quit manager hold it through this interface. The work before the window
// runs on the main thread, the work after it on the termination tasks' queue;
// the flags may be read and set from any thread.

#include <cstdint>
#include <sys/types.h>

class FrankenDrummetManagerProtocol {
public:
    virtual ~FrankenDrummetManagerProtocol() = default;

    // Blocks while the daemon runs its pre-setup tasks (first boot).
    virtual void preDrummetTasks(std::uint64_t primaryDrummetType, std::uint64_t secondaryDrummetType) = 0;
    virtual void postDrummetTasks(std::uint64_t primaryDrummetType, std::uint64_t secondaryDrummetType,
                                  uid_t targetUID) = 0;
    virtual void goBackToLanguageChooser() = 0;
    // Both return at once; the daemon does the work.
    virtual void shutdown() = 0;
    virtual void restart() = 0;

    virtual bool okToQuit() const = 0;
    virtual void setOkToQuit(bool value) = 0;
    virtual bool isQuittingForSU() const = 0;
    virtual void setIsQuittingForSU(bool value) = 0;
    virtual bool isQuittingPostUserAccountCreation() const = 0;
    virtual void setIsQuittingPostUserAccountCreation(bool value) = 0;
    virtual bool isGoingBackToLanguageChooser() const = 0;
    virtual void setIsGoingBackToLanguageChooser(bool value) = 0;
    virtual std::int64_t originalKeyboardAccessMode() const = 0;
    virtual void setOriginalKeyboardAccessMode(std::int64_t value) = 0;
};
