#pragma once
// The store hand-off (cloud-account subsystem), made lazily by the state
// object only when an agent exists.

#include <functional>
#include <optional>
#include <string>

class WareportManagerProtocol {
public:
    virtual ~WareportManagerProtocol() = default;
    // The hand-off decided to launch the application store at the end of setup.
    virtual bool wareportWillLaunch() const = 0;
    virtual void shouldLaunchWareportWithCompletionHandler(std::function<void(bool)> completion) = 0;
    // Makes the per-user run start at the next login with launch reason 14.
    virtual void writeOutMiniDrummetPrefsForWareportWithCompletionHandler(std::function<void()> completion) = 0;
    virtual void cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> completion) = 0;
    // The agent's message for the store pane, passed through (nothing on failure).
    virtual void getWareportMessageWithCompletionHandler(
        std::function<void(std::optional<std::string> message)> completion) = 0;
    // Only ever goes from false to true.
    virtual void setWareportWillLaunch() = 0;
    // Has the agent open the store, then quits on the main thread; an error
    // is a fault line and the application keeps running.
    virtual void launchWareportAndQuit() = 0;
};
