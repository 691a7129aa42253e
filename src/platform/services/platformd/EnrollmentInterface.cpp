#include "platform/services/platformd/EnrollmentInterface.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/foundation/UUID.h"

namespace platform::services::platformd {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using namespace platform::enrollment;

namespace {

// Counted in bytes, not characters: a reason of 256 bytes passes, one of 257 is refused.
constexpr std::size_t kLongestReason = 256;

// Null, or a dictionary whose every key is allowed and of its type.
bool validDictionary(const Value& options, const std::function<bool(const std::string&, const Value&)>& allowed) {
    // Null stands for "no options" and passes, as does an empty dictionary, for which the loop
    // below finds nothing to refuse.
    if (options.isNull()) return true;
    const Dictionary* entries = options.dictionaryValue();
    if (!entries) return false;
    for (const auto& [key, value] : *entries)
        if (!allowed(key, value)) return false;
    return true;
}

}  // namespace

EnrollmentInterface::EnrollmentInterface() : EnrollmentInterface(Options{}) {}

EnrollmentInterface::EnrollmentInterface(Options options)
    : options_(std::move(options)),
      standIn_(options_.fileOwner),
      delayQueue_(platform::DispatchQueue::makeSerial("corvane.platform.enrollment.late")),
      interface_(std::make_shared<platform::ipc::ExportedInterface>(kEnrollmentInterfaceName)) {
    interface_->on(kDeviceFactsMember, In<>{}, Out<Value>{},
                   [this](const CallContext&, Reply<Value> reply) { reply(standIn_.deviceFacts().toValue()); });
    interface_->on(kFetchConfigurationSelector, In<Value>{},
                   Out<Value, std::optional<Secret>, std::optional<Error>, std::vector<ipc::SecretDictionary>>{},
                   [this](const CallContext& caller, Value options,
                          Reply<Value, std::optional<Secret>, std::optional<Error>, std::vector<ipc::SecretDictionary>>
                              reply) {
                       if (!validStartOptions(options))
                           return reply.fail(kEnrollmentInvalidArgumentError, "Refused the start options");
                       // Held by a shared pointer so that the answer below can be copied into the
                       // queue without copying the secrets. The secrets are removed before that
                       // answer is built, so a delayed reply carries no more than an immediate
                       // one.
                       auto fetched = std::make_shared<EnrollmentStandIn::Fetched>(standIn_.fetchConfiguration());
                       // Only root and the setup user are handed the preset password
                       // and the management users' passwords.
                       if (!isTrusted(caller.uid)) {
                           fetched->primaryAccountPassword.reset();
                           fetched->userSecrets.clear();
                       }
                       auto answer = [fetched, reply] {
                           reply(std::move(fetched->record), std::move(fetched->primaryAccountPassword),
                                 std::move(fetched->error), std::move(fetched->userSecrets));
                       };
                       // A late configuration: the answer is held back, the bus thread is not.
                       if (fetched->delay > Duration{0}) return void(delayQueue_->asyncAfter(fetched->delay, answer));
                       answer();
                   });
    interface_->on(kActivationRecordExistsMember, In<>{}, Out<bool>{}, [this](const CallContext&, Reply<bool> reply) {
        // Exactly 1 counts as a record; any other number in the facts answers false.
        reply(standIn_.deviceFacts().registeredForZelt == 1);
    });
    interface_->on(kCompleteEnrollmentSelector, In<std::int64_t>{}, Out<bool>{},
                   [this](const CallContext&, std::int64_t phase, Reply<bool> reply) {
                       if (phase != 1 && phase != 2) return reply.fail(kEnrollmentInvalidArgumentError, "Refused the phase");
                       reply(standIn_.completeEnrollment(phase));
                   });
    interface_->on(kProximityEnrollmentScriptMember, In<>{}, Out<Value>{},
                   [this](const CallContext&, Reply<Value> reply) { reply(standIn_.proximityEnrollmentScript()); });
    interface_->on(kRecordManualAccountCreationSelector, In<Value>{}, Out<bool>{},
                   [this](const CallContext&, Value uuid, Reply<bool> reply) {
                       const std::string* text = uuid.stringValue();
                       // The parsed UUID serves just as a check; the text is recorded as the
                       // caller wrote it.
                       if (!text || !UUID::fromString(*text))
                           return reply.fail(kEnrollmentInvalidArgumentError, "Refused the account's UUID");
                       reply(standIn_.recordManualAccountCreation(*text));
                   });
    interface_->on(kBootstrapTokenSelector, In<Value>{}, Out<std::optional<Secret>, std::optional<Error>>{},
                   [this](const CallContext&, Value options, Reply<std::optional<Secret>, std::optional<Error>> reply) {
                       if (!validTokenOptions(options))
                           return reply.fail(kEnrollmentInvalidArgumentError, "Refused the token options");
                       // A token that cannot be had is still a normal reply, with the error in the
                       // second value. reply.fail is kept for refused arguments.
                       auto token = standIn_.bootstrapToken();
                       reply(std::move(token.token), std::move(token.error));
                   });
}

// A non-empty trustedUids replaces the platform rule instead of adding to it: with {501}, uid 0 is
// not accepted. The unknown uid is turned away first, so listing it in the set has no effect.
bool EnrollmentInterface::isTrusted(uid_t uid) const {
    if (uid == CallContext::kUnknownUid) return false;
    if (options_.trustedUids.empty()) return PlatformCallers::isTrusted(uid);
    return options_.trustedUids.count(uid) != 0;
}

// Two members need isTrusted, the token and the record of a manual account; the rest are open to a
// caller whose uid is known. A member added later is open too unless it is named here.
bool EnrollmentInterface::mayCall(uid_t uid, const std::string& member) const {
    if (uid == CallContext::kUnknownUid) return false;
    if (member == kBootstrapTokenMember || member == kRecordManualAccountCreationMember) return isTrusted(uid);
    // A per-user run asks as its own user; it is never handed a secret.
    return true;
}

// Both known keys take a boolean, and an unknown key refuses the whole dictionary.
bool EnrollmentInterface::validStartOptions(const Value& options) {
    return validDictionary(options, [](const std::string& key, const Value& value) {
        return (key == kStartOptionEnrollmentReminder || key == kStartOptionManagementMigration) && value.isBool();
    });
}

// Keys are checked one by one and none is required. A "Reason" has to be text within
// kLongestReason, and an empty text passes.
bool EnrollmentInterface::validTokenOptions(const Value& options) {
    return validDictionary(options, [](const std::string& key, const Value& value) {
        if (key == "SkipLocalPolicyUpdate") return value.isBool();
        if (key == "Reason") return value.stringValue() && value.stringValue()->size() <= kLongestReason;
        return false;
    });
}

}  // namespace platform::services::platformd
