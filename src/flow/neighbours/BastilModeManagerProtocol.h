#pragma once
// The hardened-security mode offer (opt-ins subsystem), made in the per-user
// run. Every operation with a completion returns at once and calls it once,
// off the main thread; failures are absorbed (at most logged).

#include <functional>

class BastilModeManagerProtocol {
public:
    virtual ~BastilModeManagerProtocol() = default;
    // Starts fetching the account's hardened-mode state; returns at once.
    virtual void prefetchBastilPaneCloudInformation() = 0;
    virtual void bastilPaneNeedsToShowWithCompletionHandler(std::function<void(bool)> completion) = 0;
    // Makes the per-user run start at the next login with launch reason 15.
    virtual void writeOutMiniDrummetPrefsForBastilWithCompletionHandler(std::function<void()> completion) = 0;
    virtual void cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> completion) = 0;
    // Turns the mode on here, or records that the person declined it.
    virtual void enableBastilModeWithCompletionHandler(std::function<void()> completion) = 0;
    virtual void acknowledgeBastilModeWithoutEnablingWithCompletionHandler(std::function<void()> completion) = 0;
};
