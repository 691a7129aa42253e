/*
 * Plays the identity provider from a property list that is read again for each query, plus a
 * little state kept in memory. contents() separates a missing file, which acts as an empty
 * dictionary, from a refused or damaged one, which callers that return errors report as an
 * unreachable provider. A successful registerUser sets a flag that later needsToRun calls combine
 * with the file's own answer. That flag and the saved user's values are guarded by mutex_ because
 * calls may come from several threads.
 */
#include "platform/services/platformd/SingleSignOnStandIn.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/Root.h"
#include "platform/sso/SingleSignOnBusNames.h"

#include <fmt/format.h>

#include <unistd.h>

namespace platform::services::platformd {

using namespace platform::sso;

namespace {

Error ssoError(int code, std::string description) {
    return Error(kSingleSignOnErrorDomain, code, Value::dictionary({{kErrorLocalizedDescriptionKey, Value(description)}}));
}

// Lets callers look a key up without first testing whether the file could be read. The pointer
// refers into `all` and is valid only as long as that is.
const Value* entry(const std::optional<Value>& all, std::string_view key) {
    return all ? all->find(key) : nullptr;
}

// A missing key and a value that is not text both give the fallback.
std::string textOr(const Value& dictionary, std::string_view key, std::string fallback = {}) {
    const Value* value = dictionary.find(key);
    return value && value->stringValue() ? *value->stringValue() : fallback;
}

}  // namespace

SingleSignOnStandIn::SingleSignOnStandIn(fs::TrustedFile::OwnerCheck owner) : owner_(std::move(owner)) {}

std::filesystem::path SingleSignOnStandIn::filePath() { return fs::underRoot("/var/lib/arvenel/services/sso.plist"); }

// The effective uid is read at each check, so a process running as uid 501 accepts files owned by
// 0 or 501.
bool SingleSignOnStandIn::rootOrService(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

std::optional<Value> SingleSignOnStandIn::contents() const {
    auto refusal = fs::TrustedFile::Refusal::Unreadable;
    auto text = fs::TrustedFile::read(filePath(), &refusal, owner_);
    if (!text) {
        // A missing file is not an error: registrations then succeed because no result refuses
        // them, while a sign-in fails because no account is listed.
        if (refusal == fs::TrustedFile::Refusal::Missing) return Value(Dictionary{});
        log_.write(log::Level::Error,
                   fmt::format("Refusing the single-sign-on file: it is {}", fs::TrustedFile::describe(refusal)));
        return std::nullopt;
    }
    auto parsed = plist::parse(*text);
    if (!parsed || !parsed->isDictionary()) {
        log_.write(log::Level::Error, "The single-sign-on file is not a property-list dictionary");
        return std::nullopt;
    }
    return parsed;
}

SingleSignOnStandIn::NeedsToRun SingleSignOnStandIn::needsToRun(const std::string& registration) const {
    auto all = contents();
    NeedsToRun answer;
    const Value* completed = entry(all, "UserRegistrationCompleted");
    {
        // Held only while the flag is read. The file's contents are local to this call and need no
        // lock.
        std::lock_guard lock(mutex_);
        // Either source is enough: the file may say the user was registered before, or
        // registerUser may have succeeded since this object was made.
        answer.registrationCompleted = userRegisteredNow_ || (completed && completed->truthValue());
    }
    const Value* steps = entry(all, "NeedsToRun");
    const Value* step = steps ? steps->find(registration) : nullptr;
    // A step the file does not list does not need to run.
    answer.needsToRun = step && step->truthValue();
    // A registration that is done has nothing more to do.
    if (registration == kRegistrationUser && answer.registrationCompleted) answer.needsToRun = false;
    return answer;
}

SingleSignOnStandIn::Authenticated SingleSignOnStandIn::authenticate(const std::string& account,
                                                                     const Secret& password) const {
    auto all = contents();
    // A refused or damaged file gets its own error, so the caller can tell it from a wrong
    // password.
    if (!all) return {std::nullopt, ssoError(kSingleSignOnErrorUnreadable, "The identity provider cannot be reached.")};
    const Value* organisation = entry(all, "OrganisationAccount");
    // The order matters. textOr gives an empty text when the file names no user, so the test for
    // an empty account keeps the two from matching. The password is verified only once the name
    // has matched.
    const bool known = organisation && organisation->isDictionary() &&
                       textOr(*organisation, "UserName") == account && !account.empty() &&
                       directory::PasswordVerifier::verify(password, textOr(*organisation, "PasswordVerifier"));
    if (!known) {
        // The log line and the error are the same for a wrong name and a wrong password, so
        // neither tells which one failed.
        log_.write(log::Level::Default, "Single sign-on: the organisation account or its password was not accepted");
        return {std::nullopt, ssoError(kSingleSignOnErrorWrongCredentials, "The account name or password is wrong.")};
    }
    // The context starts out asking for the user to be created, and the file may override that
    // below. With no \"CreateUserContext\" this is the only entry.
    Value context = Value::dictionary({{kContextShouldCreateUser, true}});
    if (const Value* names = entry(all, "CreateUserContext"); names && names->isDictionary()) {
        auto& dictionary = *context.dictionaryValue();
        // Only these keys are taken from the file, and only when they hold text; a value of
        // another type is left out and does not fail the sign-in.
        for (const char* key : {kContextFullName, kContextUserName, kContextAccountDisplayName})
            if (const Value* value = names->find(key); value && value->stringValue()) dictionary.insert_or_assign(key, *value);
        // A value that is not a boolean leaves the default of true in place.
        if (const Value* create = names->find(kContextShouldCreateUser); create && create->isBool())
            dictionary.insert_or_assign(kContextShouldCreateUser, *create);
    }
    log_.write(log::Level::Default, "Single sign-on: the organisation account signed in");
    return {std::move(context), std::nullopt};
}

std::optional<Error> SingleSignOnStandIn::registrationResult(const char* registration) const {
    auto all = contents();
    if (!all) return ssoError(kSingleSignOnErrorUnreadable, "The identity provider cannot be reached.");
    const Value* results = entry(all, "RegistrationResults");
    const Value* result = results ? results->find(registration) : nullptr;
    // Only an explicit false counts as a refusal. A step with no listed result succeeds, so an
    // empty file lets both registrations through.
    if (result && !result->truthValue())
        return ssoError(kSingleSignOnErrorRegistrationFailed, "The identity provider refused the registration.");
    return std::nullopt;
}

std::optional<Error> SingleSignOnStandIn::registerDevice() const {
    auto error = registrationResult(kRegistrationDevice);
    log_.write(log::Level::Default,
               fmt::format("Single sign-on: device registration {}", error ? "failed" : "completed"));
    return error;
}

std::optional<Error> SingleSignOnStandIn::registerUser() {
    auto error = registrationResult(kRegistrationUser);
    // The flag is set only on success, so after a refusal needsToRun still goes by the file. It
    // lives in memory and is not written back, so a new object starts without it.
    if (!error) {
        std::lock_guard lock(mutex_);
        userRegisteredNow_ = true;
    }
    log_.write(log::Level::Default, fmt::format("Single sign-on: user registration {}", error ? "failed" : "completed"));
    return error;
}

void SingleSignOnStandIn::saveCreatedUser(const std::string& userName, Secret password) {
    {
        // Name and password are replaced under one lock, so they belong to the same call. A later
        // call overwrites both. The block ends before the logging, which needs no lock.
        std::lock_guard lock(mutex_);
        savedUserName_ = userName;
        savedPassword_ = std::move(password);
    }
    log_.write(log::Level::Default, fmt::format("Single sign-on: saved the values of the created user {}", userName));
}

std::optional<std::string> SingleSignOnStandIn::savedUserName() const {
    // The name is copied while the lock is held, so the caller's copy is unaffected by a later
    // save.
    std::lock_guard lock(mutex_);
    return savedUserName_;
}

}  // namespace platform::services::platformd
