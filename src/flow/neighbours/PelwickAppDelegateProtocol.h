#pragma once
// What the flow engine and the state object ask of the application delegate:
// the launch information and the delegate's termination tasks. The delegate
// is built by the application shell and outlives the flow controller and the
// state object it owns.

#include "platform/foundation/Value.h"

#include <functional>

class PelwickAppDelegateProtocol {
public:
    virtual ~PelwickAppDelegateProtocol() = default;
    // Additional launch information from the daemon, or the debug dictionary; a
    // dictionary (null when there is none). Read on the main thread.
    virtual platform::Value additionalInfo() const = 0;
    // Returns at once; runs the termination tasks (once per process) on a
    // global queue and then calls the completion on that queue.
    virtual void performPreterminationTasksWithCompletion(std::function<void()> completion) = 0;
    // The first-login pane's hand-over, on the main thread: locks the screen
    // when the user has a screen lock, and then either keeps the run going
    // (`continuing`) or ends it for the login session.
    virtual void lockScreenIfNeeded() = 0;
    virtual void doFirstLoginTransition(bool continuing) = 0;
    // While set, a quit the person asks for is refused without a word: the
    // account panes set it for as long as the first account is being made.
    // Any thread.
    virtual void setPreventQuitting(bool prevent) = 0;
    // Whether a helper process (the notification centre) may come in front
    // of setup: the cloud sign-in panes allow it while they are shown, for
    // the verification codes it shows. Any thread.
    virtual void setHelperProcessesAllowed(bool allowed) = 0;
};
