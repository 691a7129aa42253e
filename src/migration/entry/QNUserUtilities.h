#pragma once
// The steps of taking over the installer's administrator account for a
// migration, one operation each: ask the person for the installer's
// password, have the directory check it, build the user-creation dictionary
// from the installer's setup record and have the daemon make that account
// this computer's administrator. Every failure is an error of
// kErrorDomain with its code (ErrorCode) and a readable text; CreateQNUser
// runs the steps in order and turns the error into the migration's own.
//
// The password is a Secret throughout: the dictionary holds it as a secret,
// and its log text shows "****" for it and for the hint.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/ipc/SecretDictionary.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class HXSAConnectionProtocol;

class QNUserUtilities {
public:
    static constexpr const char* kErrorDomain = "QNUserCreationErrorDomain";
    enum ErrorCode : std::int64_t {
        CouldNotPrompt = 0,
        PromptCancelled = 1,
        PromptFailed = 2,
        CreationFailed = 3,
        VerificationFailed = 4,
    };

    // What the password prompt answered.
    struct PromptAnswer {
        enum class Outcome { Entered, Cancelled, Unavailable, Failed };
        Outcome outcome = Outcome::Unavailable;
        // The prompt's own status when it Failed.
        int status = 0;
        // The typed bytes when Entered.
        std::optional<platform::Secret> password;
    };
    // Shows a prompt with `message`; answers once, on any thread.
    using PasswordPrompt = std::function<void(const std::string& message, std::function<void(PromptAnswer)> answer)>;
    using PasswordCallback =
        std::function<void(std::optional<platform::Secret> password, std::optional<platform::Error> error)>;
    using UIDCallback = std::function<void(std::uint32_t uid, std::optional<platform::Error> error)>;

    // Asks through `prompt` (the person cancelling is PromptCancelled; bytes
    // that are not UTF-8 text are PromptFailed).
    static void getPasswordWithCallbackBlock(const PasswordPrompt& prompt, PasswordCallback callback);
    // The installer's password checked by the directory (blocks, off the main thread).
    static std::optional<platform::Error> verifyPassword(const std::optional<platform::Secret>& password);
    // Builds, checks and sends the dictionary; the daemon's uid, or 0 and the
    // error. Blocks until the daemon answered or its bound passed.
    static void createUserWithPassword(HXSAConnectionProtocol& daemon, const std::optional<platform::Secret>& password,
                                       UIDCallback callback);
    // The user-creation dictionary from the installer's setup record, always an administrator.
    static platform::ipc::SecretDictionary getUserInfoWithPassword(const std::optional<platform::Secret>& password);
    // CreationFailed naming what is missing (password, full name, short
    // name); a missing picture or hint is only logged.
    static std::optional<platform::Error> verifyUserCreationDictionary(const platform::ipc::SecretDictionary& info);
    // The dictionary as a log text, one line per key; the password and the hint are "****".
    static std::string prettyPrintUserInfo(const platform::ipc::SecretDictionary& info);

    static platform::Error error(ErrorCode code, const std::string& description);
};
