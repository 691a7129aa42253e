#pragma once
// The cloud back end with scripted answers. Calls are recorded by operation
// and account name, and whether a password, code or token came with them
// ("authenticate ada@cloud.example password", "signIn ada@cloud.example
// token cloud", "signedInAccounts", "removeAccount ada@cloud.example"); the
// secrets themselves are never recorded. Answers:
//   "authenticate"      CloudAuthentication (default: the back end's failure),
//                       or a std::function<CloudAuthentication(const
//                       CloudAuthenticationRequest&)> under "authenticateWith"
//   "signIn"            bool (default YES), "signInError" std::optional<Error>
//   "signedInAccounts"  platform::Array (default: none)
//   "removeAccount"     bool (default YES)
//   "storagePlans"      platform::Array (default: none)
//   "purchaseStorage"   bool (default YES); recorded as
//                       "purchaseStorage <plan> <account>"
//   "familyCircle"      platform::Value (default: null); recorded as
//                       "familyCircle <account>"
// Replies may be held (Fake).

#include "platform/cloudaccounts/CloudAccountBackEnd.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

namespace fakes {

class FakeCloudAccountBackEnd final : public platform::cloudaccounts::CloudAccountBackEnd, public Fake {
public:
    using Request = platform::cloudaccounts::CloudAuthenticationRequest;
    using Outcome = platform::cloudaccounts::CloudAuthentication;
    using Script = std::function<Outcome(const Request&)>;

    static Outcome success(platform::Value results, std::string token) {
        Outcome outcome;
        outcome.results = std::move(results);
        outcome.token = platform::Secret(token);
        return outcome;
    }
    static Outcome failure(std::int64_t code) {
        Outcome outcome;
        outcome.error = platform::Error("corvane.cloudaccounts.AuthenticationError", code);
        return outcome;
    }

    void authenticate(Request request, AuthenticateReply reply) override {
        std::string line = "authenticate " + request.accountName;
        if (!request.password.empty()) line += " password";
        if (!request.code.empty()) line += " code";
        if (!request.identityToken.empty()) line += " token";
        Outcome outcome;
        if (Script script = answerOf<Script>("authenticateWith", nullptr))
            outcome = script(request);
        else
            outcome = answerOf<Outcome>("authenticate", unavailable());
        respond(line, [reply, outcome] { reply(outcome); });
    }
    void signIn(std::string accountName, platform::Secret identityToken, std::vector<std::string> services,
                DoneReply reply) override {
        std::string line = "signIn " + accountName + (identityToken.empty() ? "" : " token");
        for (const auto& service : services) line += " " + service;
        bool success = answerOf<bool>("signIn", true);
        auto error = answerOf<std::optional<platform::Error>>("signInError", std::nullopt);
        respond(line, [reply, success, error] { reply(success, error); });
    }
    void signedInAccounts(AccountsReply reply) override {
        auto accounts = answerOf<platform::Array>("signedInAccounts", {});
        respond("signedInAccounts", [reply, accounts] { reply(accounts); });
    }
    void removeAccount(std::string accountName, DoneReply reply) override {
        bool success = answerOf<bool>("removeAccount", true);
        respond("removeAccount " + accountName, [reply, success] {
            reply(success, success ? std::nullopt
                                   : std::optional<platform::Error>(platform::Error("corvane.test", 5)));
        });
    }

    void storagePlans(PlansReply reply) override {
        auto plans = answerOf<platform::Array>("storagePlans", {});
        respond("storagePlans", [reply, plans] { reply(plans); });
    }
    void purchaseStorage(std::string planName, std::string accountName, DoneReply reply) override {
        bool success = answerOf<bool>("purchaseStorage", true);
        respond("purchaseStorage " + planName + " " + accountName, [reply, success] {
            reply(success, success ? std::nullopt
                                   : std::optional<platform::Error>(platform::Error("corvane.test", 6)));
        });
    }

    void familyCircle(std::string accountName, FamilyReply reply) override {
        auto circle = answerOf<platform::Value>("familyCircle", platform::Value());
        respond("familyCircle " + accountName, [reply, circle] { reply(circle); });
    }

private:
    static Outcome unavailable() {
        Outcome outcome;
        outcome.error = platform::cloudaccounts::CloudAccountServices::unavailableError();
        return outcome;
    }
};

}  // namespace fakes
