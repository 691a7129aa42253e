#pragma once
// The delegate requests that go with a sign-in to the account service:
// {"delegates": {<delegate>: {request}, ...}}. The account framework's
// delegate plug-in manager is the platform's; its requests are passed in.

#include "platform/foundation/Value.h"

#include <set>
#include <string>

// {"delegates": {"corvane.omnira": {}}}.
platform::Value BaseDelegatesRequest();
// The base request with every delegate of the plug-in manager's request
// added (a delegate of the same name replaces the base one).
platform::Value MergedDelegatesRequest(const platform::Value& pluginManagerRequest);
// The store delegates the plug-in manager's requests are asked for.
std::set<std::string> DelegatesRequestStoreIdentifiers();
// The plug-in manager's request for the store delegates, with every entry of
// `entries` put under its key into its "delegates".
platform::Value DelegatesRequestForIdentifiers(const platform::Value& storeDelegatesRequest,
                                               const platform::Value& entries);
