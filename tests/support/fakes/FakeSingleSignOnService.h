#pragma once
// The single-sign-on registration service: "needsToRun <step>" answers the
// table's "needsToRun <step>" (default false) and "registrationCompleted"
// (default false); "authenticate <account>" accepts `account` with
// `password` and answers `contextNames`, else the wrong-credentials error;
// "registerDevice" and "registerUser" answer the table's
// "registerDevice"/"registerUser" error (default none); "saveCreatedUser
// <name>" keeps the password in `savedPassword` and answers true. A password
// is never recorded. With holdReplies(true) nothing answers until released
// (a silent service when never released).

#include "platform/sso/SingleSignOnBusNames.h"
#include "platform/sso/SingleSignOnService.h"
#include "support/fakes/Fake.h"

#include <mutex>

namespace fakes {

class FakeSingleSignOnService : public platform::sso::SingleSignOnService, public Fake {
public:
    void needsToRun(std::string registration, NeedsToRunReply reply) override {
        NeedsToRunAnswer answer{answerOf("needsToRun " + registration, false), answerOf("registrationCompleted", false)};
        respond("needsToRun " + registration, [reply = std::move(reply), answer] { reply(answer); });
    }
    void authenticate(std::string account, platform::Secret typed, AuthenticateReply reply) override {
        const bool right = account == this->account && typed == password;
        auto names = contextNames;
        respond("authenticate " + account, [reply = std::move(reply), right, names] {
            if (right) return reply(names, std::nullopt);
            reply(std::nullopt, platform::Error(platform::sso::kSingleSignOnErrorDomain,
                                                platform::sso::kSingleSignOnErrorWrongCredentials));
        });
    }
    void registerDevice(RegistrationReply reply) override {
        auto error = answerOf("registerDevice", std::optional<platform::Error>());
        respond("registerDevice", [reply = std::move(reply), error] { reply(error); });
    }
    void registerUser(RegistrationReply reply) override {
        auto error = answerOf("registerUser", std::optional<platform::Error>());
        respond("registerUser", [reply = std::move(reply), error] { reply(error); });
    }
    void saveCreatedUser(std::string userName, platform::Secret typed, std::function<void(bool)> reply) override {
        {
            std::lock_guard lock(mutex_);
            savedPassword = std::move(typed);
        }
        respond("saveCreatedUser " + userName, [reply = std::move(reply)] { reply(true); });
    }

    std::string account = "ada@example.org";
    platform::Secret password{"org-pass-2718"};
    platform::Value contextNames = platform::Value::dictionary({{platform::sso::kContextFullName, "Ada Lovelace"},
                                                                {platform::sso::kContextUserName, "ada"},
                                                                {platform::sso::kContextAccountDisplayName, "Example Org"},
                                                                {platform::sso::kContextShouldCreateUser, true}});
    std::mutex mutex_;
    std::optional<platform::Secret> savedPassword;
};

}  // namespace fakes
