#pragma once
// The wire contract between the user trampoline, the per-user agents it
// starts, and their clients: where each lives on the bus, and the 118
// operations of "corvane.HXUAProtocol" in declaration order with their
// argument and reply types. The trampoline's own interface,
// "corvane.HXUTProtocol", is the same list plus one operation that binds a
// caller to a user's agent.
//
// Each operation also carries what the stand-in agent answers when its file
// under the root scripts nothing (see UserAgentService.h), and whether the
// agent does the work itself instead of answering from that file.
//
// Wire types: booleans and numbers as themselves; every string, dictionary,
// array, data or opaque platform object as one Object; a lone error as
// Error. Passwords, local secrets, security codes and recovery keys travel as
// SecretString, never as an Object; the disk-encryption request is a
// SecretDictionary whose "FDEUserPassword" and "FDERecoveryKey" are secrets.
// The enterprise network password, raw bytes on the caller's side, travels as
// a SecretString holding those bytes in base64.

#include "platform/ipc/Argument.h"
#include "platform/ipc/InterfaceDescription.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services::useragent {

inline constexpr const char* kTrampolineServiceName = "corvane.hxusertrampoline";
inline constexpr const char* kTrampolineObjectPath = "/corvane/hxusertrampoline";
inline constexpr const char* kTrampolineInterfaceName = "corvane.HXUTProtocol";
inline constexpr const char* kAgentInterfaceName = "corvane.HXUAProtocol";
inline constexpr const char* kStartTrampolineSelector = "startTrampolineToUID:withCompletionHandler:";

struct AgentOperation {
    ipc::MemberDescription member;
    // What the stand-in agent answers when its file scripts nothing.
    ipc::Arguments defaultReply;
    // The agent does this operation's work itself (identity, pictures,
    // appearance, passwords, preferences, the per-user record); the others
    // answer what the agent's file says.
    bool handled = false;
};

class UserAgentContract {
public:
    // The 118 operations, in declaration order.
    static const std::vector<AgentOperation>& operations();
    static const AgentOperation* operationForSelector(std::string_view selector);
    static const AgentOperation* operationForMember(std::string_view memberName);

    // startTrampolineToUID:withCompletionHandler: (uid; reply: boolean).
    static const ipc::MemberDescription& startTrampolineMember();

    // "corvane.hxuseragent.uid<uid>" and "/corvane/hxuseragent/uid<uid>" (an
    // element of a bus name may not begin with a digit).
    static std::string agentServiceName(std::uint32_t uid);
    static std::string agentObjectPath(std::uint32_t uid);

    // The secret entries of the disk-encryption request.
    static const std::vector<std::string>& diskEncryptionSecretKeys();
};

}  // namespace platform::services::useragent
