#pragma once
// The wire contract of the per-user agent as the program sees it: where the
// trampoline lives on the bus, the agent's 118 distinct operations
// (HXUAProtocol) in declaration order with their argument and reply types,
// which of them the client sends synchronously, and the interface
// descriptions of HXUAProtocol and of HXUTProtocol (HXUAProtocol plus the
// trampoline step), and the time-out of each call: kHXDefaultOperationTimeout
// unless the row names a longer one for long work.
//
// validateUserPassword:withCompletionBlock: is declared twice by the
// contract (12th and 33rd) with the same types; it is one operation here, at
// its first place.
//
// Failure replies follow from the reply types: NO, nil, 0, 0.0; a reply that
// is a lone error receives the delivery error; a reply that begins with an
// enrollment status (the eleven data-protection operations) receives
// HXVexaStatusUnknown (12) with nil devices and status information. An error
// that follows other values is nil.

#include "flow/neighbours/HXServiceBounds.h"
#include "platform/ipc/Call.h"
#include "platform/ipc/InterfaceDescription.h"

#include <cstdint>
#include <string>
#include <vector>

struct HXUAOperation {
    platform::ipc::MemberDescription member;
    bool synchronous = false;
    // The eight hardened-mode and intelligence operations log their
    // connection errors as "Connection error: %@" instead of
    // "Connection error :%@".
    bool spacedErrorText = false;
    platform::ipc::Timeout timeout = kHXDefaultOperationTimeout;

    // One of HXUAEnrollmentStatusSelectors(): the reply is (status, devices,
    // status information).
    bool repliesEnrollmentStatus() const;
    // The reply is a lone error.
    bool repliesLoneError() const;
};

// One row of the allowed-classes table: an object position of a request or
// of a reply that may carry the listed classes beyond its declared type.
struct HXAgentAllowedClasses {
    const char* selector;
    bool reply;  // a position of the reply, else of the request
    std::size_t index;
    std::vector<std::string> classes;
};

inline constexpr const char* kHXUTServiceName = "corvane.hxusertrampoline";
inline constexpr const char* kHXUTObjectPath = "/corvane/hxusertrampoline";
inline constexpr const char* kHXUTInterfaceName = "corvane.HXUTProtocol";
inline constexpr const char* kHXUAInterfaceName = "corvane.HXUAProtocol";
// The trampoline's process name, as crash reports name it.
inline constexpr const char* kHXUTProcessName = "hxsusertrampoline";
// HXVexaStatusUnknown: the enrollment status of a failed data-protection call.
inline constexpr std::int64_t kHXVexaStatusUnknown = 12;

// The 118 operations, in declaration order.
const std::vector<HXUAOperation>& HXUAOperations();
// The data-protection operations whose failure reply is (HXVexaStatusUnknown,
// nil, nil), by selector.
const std::vector<std::string>& HXUAEnrollmentStatusSelectors();
// The operation of a selector; nullptr for an unknown one.
const HXUAOperation* HXUAOperationForSelector(const std::string& selector);
// The secret entries of the disk-encryption request (CirrantManager.FDEState).
const std::vector<std::string>& HXFDEStateSecretKeys();
// The trampoline step: startTrampolineToUID:withCompletionHandler:.
const platform::ipc::MemberDescription& HXUTStartTrampolineMember();

// The allowed-classes table (16 rows). Objects travel as property-list
// values, which the messaging layer accepts in any object position, and the
// platform objects named here (validation devices, accounts, voice profiles,
// authentication contexts) travel as the dictionaries their services define;
// the table records which positions carry them.
const std::vector<HXAgentAllowedClasses>& HXConfigureAgentInterfaceClasses();

// The description of HXUAProtocol alone.
platform::ipc::InterfaceDescription HXUAInterfaceBuilder();
// The description of HXUTProtocol: HXUAProtocol and the trampoline step
// (the connection's remote interface).
platform::ipc::InterfaceDescription HXUTInterfaceBuilder();
