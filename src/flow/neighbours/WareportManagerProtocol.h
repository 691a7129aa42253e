#pragma once
// The store hand-off (cloud-account subsystem), made lazily by the state
// object only when an agent exists.

#include <functional>

class WareportManagerProtocol {
public:
    virtual ~WareportManagerProtocol() = default;
    // The hand-off decided to launch the application store at the end of setup.
    virtual bool wareportWillLaunch() const = 0;
    virtual void shouldLaunchWareportWithCompletionHandler(std::function<void(bool)> completion) = 0;
    // Makes the per-user run start at the next login with launch reason 14.
    virtual void writeOutMiniDrummetPrefsForWareportWithCompletionHandler(std::function<void()> completion) = 0;
    virtual void cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> completion) = 0;
};
