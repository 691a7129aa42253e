#pragma once
// Internal-build debug values: switches a tester puts in property-list files
// to steer setup (force a pane, skip an animation, simulate a failure). They
// are honoured only when the build carries internal content for
// "corvane.Arvenel"; on customer builds every lookup answers nothing, whatever
// files exist.
//
// Files (paths of the system, under the root):
//   /var/db/.CorvaneSetupDebugInitialization  machine-wide values, first choice
//   /tmp/.CorvaneSetupDebugInitialization     the same, when the first lacks the key
//   <home of the process's user>/.CorvaneSetupDebugUser   per-user values
// Each is a property-list dictionary. Because these switches change what a
// program running as root does, a file is read only when it is a regular file
// owned by root that group and others cannot write, opened without following
// a link (the temporary folder is writable by anyone). A file that is missing,
// unreadable, refused or not a dictionary counts as one without the key.
//
// Every call reads the files again; nothing is cached. Any thread may call.

#include "platform/foundation/Value.h"

#include <optional>
#include <string_view>

// The value for `key`, logged as "Debug value for key ..." when it comes from
// the /var/db file or "Test value for key ..." from the /tmp file.
std::optional<platform::Value> HXDebugInitializationDictValueForKey(std::string_view key);

// The value for `key` in the per-user debug file of the process's user.
std::optional<platform::Value> HXDebugUserValueForKey(std::string_view key);

// Whether the debug value "DebugFailures" is a dictionary whose entry for `key`
// is true; false when either is missing.
bool HXDebugFailureEnabledForKey(std::string_view key);
