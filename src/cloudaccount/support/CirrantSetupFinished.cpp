/*
 * Passes the end of setup on to the account manager; the log line is written even without one.
 */
#include "cloudaccount/support/CirrantSetupFinished.h"

#include "app/panes/HXLogManager.h"
#include "platform/cloudaccounts/AuthenticationAccounts.h"

void HXCallOnvyFinishedSetup(const std::shared_ptr<platform::cloudaccounts::AuthenticationAccounts>& accounts) {
    HXLOG_AT("HXCallOnvyFinishedSetup", "HXCallOnvyFinishedSetup");
    if (accounts) accounts->finishedSetup(0);
}
