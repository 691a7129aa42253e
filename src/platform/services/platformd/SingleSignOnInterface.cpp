#include "platform/services/platformd/SingleSignOnInterface.h"

#include "platform/directory/UserRecord.h"
#include "platform/sso/SingleSignOnBusNames.h"

#include <algorithm>

namespace platform::services::platformd {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using namespace platform::sso;

namespace {

bool hasControlCharacter(std::string_view text) {
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as 0xC3 would be
    // negative, compare below 0x20 and get the name refused.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

SingleSignOnInterface::SingleSignOnInterface() : SingleSignOnInterface(Options{}) {}

// Members are initialized in the order they are declared, so options_ must stay declared before
// standIn_, which takes its owner check from there.
SingleSignOnInterface::SingleSignOnInterface(Options options)
    : options_(std::move(options)),
      standIn_(options_.fileOwner),
      interface_(std::make_shared<platform::ipc::ExportedInterface>(kSingleSignOnInterfaceName)) {
    interface_->on(kNeedsToRunSelector, In<Value>{}, Out<bool, bool>{},
                   [this](const CallContext&, Value registration, Reply<bool, bool> reply) {
                       // Passing this check also proves that the value is text, so stringValue()
                       // can be dereferenced below.
                       if (!validRegistration(registration))
                           return reply.fail(kSingleSignOnInvalidArgumentError, "Refused the registration step");
                       const auto answer = standIn_.needsToRun(*registration.stringValue());
                       reply(answer.needsToRun, answer.registrationCompleted);
                   });
    interface_->on(kAuthenticateSelector, In<Value, std::optional<Secret>>{}, Out<Value, std::optional<Error>>{},
                   [this](const CallContext&, Value account, std::optional<Secret> password,
                          Reply<Value, std::optional<Error>> reply) {
                       // validPassword is false for an absent password, which makes the *password
                       // below valid.
                       if (!validAccountName(account) || !validPassword(password))
                           return reply.fail(kSingleSignOnInvalidArgumentError, "Refused the account or password");
                       auto answer = standIn_.authenticate(*account.stringValue(), *password);
                       // On failure there is no context, so an empty Value takes its place and the
                       // error tells the two outcomes apart.
                       reply(answer.context.value_or(Value()), std::move(answer.error));
                   });
    interface_->on(kRegisterDeviceMember, In<>{}, Out<std::optional<Error>>{},
                   [this](const CallContext&, Reply<std::optional<Error>> reply) { reply(standIn_.registerDevice()); });
    interface_->on(kRegisterUserMember, In<>{}, Out<std::optional<Error>>{},
                   [this](const CallContext&, Reply<std::optional<Error>> reply) { reply(standIn_.registerUser()); });
    interface_->on(kSaveCreatedUserSelector, In<Value, std::optional<Secret>>{}, Out<bool>{},
                   [this](const CallContext&, Value userName, std::optional<Secret> password, Reply<bool> reply) {
                       if (!validUserName(userName) || !validPassword(password))
                           return reply.fail(kSingleSignOnInvalidArgumentError, "Refused the user's values");
                       standIn_.saveCreatedUser(*userName.stringValue(), std::move(*password));
                       reply(true);
                   });
}

// A non-empty trustedUids replaces the platform's rule instead of adding to it: with {501}, uid 0
// is refused unless it is listed too.
bool SingleSignOnInterface::isTrusted(uid_t uid) const {
    if (uid == CallContext::kUnknownUid) return false;
    if (options_.trustedUids.empty()) return PlatformCallers::isTrusted(uid);
    return options_.trustedUids.count(uid) != 0;
}

bool SingleSignOnInterface::mayCall(uid_t uid, const std::string& member) const {
    // This has to come before the final return, which accepts whatever uid gets that far.
    if (uid == CallContext::kUnknownUid) return false;
    // Secrets travel only between the service and the setup user (or root).
    if (member == kAuthenticateMember || member == kSaveCreatedUserMember) return isTrusted(uid);
    // A per-user run asks as its own user.
    return true;
}

bool SingleSignOnInterface::validRegistration(const Value& registration) {
    const std::string* text = registration.stringValue();
    if (!text) return false;
    // The text must equal one of the known steps exactly; it is later used as a key into the
    // file's \"NeedsToRun\" dictionary.
    for (const char* known : {kRegistrationPreMDMDevice, kRegistrationDevice, kRegistrationNewUser, kRegistrationUser})
        if (*text == known) return true;
    return false;
}

bool SingleSignOnInterface::validAccountName(const Value& account) {
    const std::string* text = account.stringValue();
    // The limit counts bytes, not characters, so a name with accented letters reaches it sooner. A
    // name of exactly kLongestAccountName bytes is accepted.
    return text && !text->empty() && text->size() <= kLongestAccountName && !hasControlCharacter(*text);
}

bool SingleSignOnInterface::validUserName(const Value& userName) {
    // The created user's short name: the directory's own rule, so that every
    // user the directory can hold can be handed over, and nothing else.
    const std::string* text = userName.stringValue();
    return text && directory::UserRecord::isValidShortName(*text);
}

// The presence test comes first because the others dereference the optional. A password with a
// zero byte anywhere in it is refused, even if its length is within the limit.
bool SingleSignOnInterface::validPassword(const std::optional<Secret>& password) {
    return password && !password->empty() && password->size() <= kLongestPassword &&
           password->reveal().find('\0') == std::string_view::npos;
}

}  // namespace platform::services::platformd
