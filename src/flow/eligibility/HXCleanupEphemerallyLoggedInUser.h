#pragma once
// Logs out the cloud account that was signed in only for the duration of
// setup (in the setup user's own context), so that it does not outlive the
// run. Asked by the application delegate's termination tasks and the tasks
// before the first login, never on the main thread: the log-out waits up to
// 10 seconds for the account store.
//
// The ephemeral account name lives in the cloud-account state from a
// successful ephemeral sign-in until this clean-up. Without a cloud-account
// state or without an ephemeral name there is nothing to log out: the answer
// is YES and nothing is logged. With one, the cloud sign-in controller logs
// the account out (without a controller that fails), the outcome is logged,
// the name is cleared, and the answer is the log-out's.

class SetupStateManager;

bool HXCleanupEphemerallyLoggedInUser(SetupStateManager& setupStateManager);
