#pragma once
// The wire contract of the system-administration daemon: where it lives on
// the bus, and its 66 operations in declaration order with their argument and
// reply types, how the client sends each (asynchronously, or synchronously
// for the five that callers wait for in line), the time-out of the call
// (every operation has one: kHXDefaultOperationTimeout unless its row names
// another), and the fault the client logs when one cannot be delivered.

#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "platform/ipc/Call.h"
#include "platform/ipc/InterfaceDescription.h"

#include <string>
#include <vector>

struct HXSAOperation {
    platform::ipc::MemberDescription member;
    bool synchronous = false;
    platform::ipc::Timeout timeout = kHXDefaultOperationTimeout;
    // Logged as a fault, with the error made safe, before the failure reply.
    const char* faultText = nullptr;
};

inline constexpr const char* kHXSAServiceName = "corvane.hxsystemadministration";
inline constexpr const char* kHXSAObjectPath = "/corvane/hxsystemadministration";
inline constexpr const char* kHXSAInterfaceName = "corvane.HXSAProtocol";
// The daemon's process name, as crash reports and log lines name it.
inline constexpr const char* kHXSAProcessName = "hxsystemadmininstration";
// The error a user creation answers when the new user's home folder is taken
// by something the daemon can neither reclaim nor move aside.
inline constexpr const char* kHXSAHomeFolderTakenErrorName = "corvane.hxsystemadministration.Error.HomeFolderTaken";

// The 66 operations, in declaration order.
const std::vector<HXSAOperation>& HXSAOperations();
// The operation of a selector; nullptr for an unknown one.
const HXSAOperation* HXSAOperationForSelector(const std::string& selector);

// The interface description of HXSAProtocol (the connection's remote interface).
platform::ipc::InterfaceDescription HXSAInterface();
