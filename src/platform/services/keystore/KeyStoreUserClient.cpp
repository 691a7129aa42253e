/*
 * Answers the method calls of one open connection to the key store. A call first has its addressed
 * bytes copied in, is captured if the script asks for it, and then gets a scripted reply if one is
 * queued. Otherwise the answer comes from the state file as it stands at that moment, with
 * protection() handling the disk-encryption commands. The script is shared with the service, so
 * its queues and captures span all clients of that service.
 */
#include "platform/services/keystore/KeyStoreUserClient.h"

#include "platform/devices/DeviceResult.h"
#include "platform/services/keystore/KeyStoreDer.h"
#include "platform/services/keystore/KeyStoreService.h"

#include <cstring>

namespace platform::keystore {
namespace {

// The 21-byte security-state record: a word the client does not read, the
// provisioned words at 4, 8 and 12, and the initialized byte at 16.
std::vector<std::uint8_t> securityRecord(const KeyStoreState& state) {
    // Zero-filled, so bytes not written below stay 0. The words are copied in host byte order.
    std::vector<std::uint8_t> record(21, 0);
    const std::uint32_t version = 1;
    const std::uint32_t provisioned = state.provisioned ? 1 : 0;
    std::memcpy(record.data(), &version, 4);
    std::memcpy(record.data() + 4, &provisioned, 4);
    record[16] = state.initialized;
    return record;
}

}  // namespace

KeyStoreUserClient::KeyStoreUserClient(std::shared_ptr<const KeyStoreService> service,
                                       std::shared_ptr<KeyStoreScript> script)
    : service_(std::move(service)), script_(std::move(script)) {}

std::vector<std::vector<std::uint8_t>> KeyStoreUserClient::addressedBytes(std::uint32_t selector,
                                                                          const devices::MethodInput& input) const {
    std::vector<std::vector<std::uint8_t>> all;
    for (const auto& args : script_->allAddressedArguments(selector)) {
        // The entry is added before the checks, so a skipped pair leaves an empty one and
        // positions still match the registered order.
        auto& bytes = all.emplace_back();
        // With the pair {2, 3}, a call needs at least four scalars for its bytes to be read.
        if (args.address >= input.scalars.size() || args.length >= input.scalars.size()) continue;
        const std::uint64_t address = input.scalars[args.address];
        const std::uint64_t length = input.scalars[args.length];
        // A length over the limit gives no bytes at all rather than a shortened copy.
        if (address == 0 || length == 0 || length > kMaxAddressedBytes) continue;
        // The store and its clients share this process, so an address is a pointer.
        const auto* p = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
        bytes.assign(p, p + length);
    }
    return all;
}

std::uint32_t KeyStoreUserClient::setNotificationPort(std::uint32_t type, std::uint32_t port,
                                                      std::uint64_t reference) {
    // The script holds a single port, so a later call from another client of the service replaces
    // this one.
    script_->setNotificationPort({type, port, reference});
    return devices::kSuccess;
}

std::uint32_t KeyStoreUserClient::externalMethod(std::uint32_t selector, const devices::MethodInput& input,
                                                 devices::MethodOutput& output) {
    // Read everything the caller sent before answering: the reply may go into
    // the very buffer that holds the request.
    const auto addressed = addressedBytes(selector, input);
    const std::vector<std::uint8_t> request = addressed.empty() ? std::vector<std::uint8_t>() : addressed.front();
    // Asking first avoids copying the request when capture is off. Capture comes before the reply
    // is taken, so requests with scripted answers are recorded too.
    if (script_->capturing()) {
        script_->capture({selector,
                          {input.scalars.begin(), input.scalars.end()},
                          {input.structure.begin(), input.structure.end()},
                          request,
                          addressed});
    }
    // Taken before the state is loaded, so a scripted reply still works if the state file has gone
    // since the client was opened.
    if (auto reply = script_->takeReply(selector)) {
        output.structure = std::move(reply->structure);
        output.scalars = std::move(reply->scalars);
        return reply->result;
    }
    auto state = service_->currentState();
    if (!state) return devices::kError;
    switch (selector) {
    case 0:
        return state->userClientResult;
    case kProtectionMethod:
        if (service_->isTestService()) return devices::kUnsupported;
        return protection(*state, input, request, output);
    default:
        return devices::kUnsupported;
    }
}

std::uint32_t KeyStoreUserClient::protection(const KeyStoreState& state, const devices::MethodInput& input,
                                             const std::vector<std::uint8_t>& request,
                                             devices::MethodOutput& output) const {
    // Only the shape of the request matters: the parsed items are not used. A request whose
    // address or length was skipped arrives empty and fails here as well.
    if (input.scalars.size() != 4 || !KeyStoreDer::parseProtectionRequest(request)) return devices::kBadArgument;
    // The command is the low 32 bits of the first scalar.
    switch (static_cast<std::uint32_t>(input.scalars[0])) {
    case kOwnerCommand:
        return state.ownerExists ? devices::kSuccess : devices::kNotFound;
    case kSecurityStateCommand: {
        if (state.securityStateResult != devices::kSuccess) return state.securityStateResult;
        // The record is wrapped twice, each time as an OCTET STRING inside a SEQUENCE. Each layer
        // adds two bytes, so 21 bytes become 23, then 25 for inner, then 27, and 29 in the reply.
        const auto inner = KeyStoreDer::sequence(KeyStoreDer::octetString(securityRecord(state)));
        output.structure = KeyStoreDer::sequence(KeyStoreDer::octetString(inner));
        return devices::kSuccess;
    }
    default:
        return devices::kUnsupported;
    }
}

}  // namespace platform::keystore
