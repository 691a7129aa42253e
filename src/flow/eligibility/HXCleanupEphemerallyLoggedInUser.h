#pragma once
// Logs out the cloud account that was signed in only for the duration of
// setup (in the setup user's own context), so that it does not outlive the
// run. Asked by the application delegate's termination tasks. Any thread.
//
// The ephemeral account name lives in the cloud-account state from a
// successful ephemeral sign-in until this clean-up. Without a cloud-account
// state or without an ephemeral name there is nothing to log out: the answer
// is YES and nothing is logged.
//
// Logging out needs the cloud subsystem's sign-in service, which this program
// does not have yet. With an ephemeral name and no such service the account
// stays signed in: the name is kept, the gap is logged, and the answer is NO
// (a clean-up that did not happen is never reported as done).

class SetupStateManager;

bool HXCleanupEphemerallyLoggedInUser(SetupStateManager& setupStateManager);
