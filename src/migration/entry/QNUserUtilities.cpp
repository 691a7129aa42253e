/*
 * Carries the installer's password from a prompt, through a directory check, to the daemon's
 * creation of the account. The steps are static and share no state, so the caller passes the
 * password from one to the next. Creation builds a dictionary from the setup record, tests it for
 * completeness and only then contacts the daemon. It tests only that a password is present, so
 * verifyPassword has to run before it.
 */
#include "migration/entry/QNUserUtilities.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "platform/directory/DirectoryNode.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unicode/ustring.h>

#include <array>
#include <utility>

using platform::Error;
using platform::Secret;
using platform::Value;
using platform::ipc::SecretDictionary;

namespace {

constexpr const char* kPasswordKey = "kClonedUserPassword";
constexpr const char* kHintKey = "kHint";

// The setup record's keys and the dictionary's, in the dictionary's order.
constexpr std::array<std::pair<const char*, const char*>, 4> kRecordKeys{{
    {"FullName", "kUserFullName"},
    {"ShortName", "kUserName"},
    {"PasswordHint", kHintKey},
    {"PictureData", "kUserPictureData"},
}};

// Asks ICU for the converted length only, with no buffer. Valid text that is not empty therefore
// ends in U_BUFFER_OVERFLOW_ERROR, which counts as success here, while malformed bytes give a
// different error. Empty input also passes.
bool isUTF8Text(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<std::int32_t>(bytes.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

std::string promptMessage() {
    std::string format = PelwickStrings::localizedOrEmpty("INSTRUCTIONS_TO_ENTER_PASSWORD");
    const auto fullName = HXSetupAdminPlistValueForKey("FullName");
    const std::string* name = fullName ? fullName->stringValue() : nullptr;
    // Only the first "%@" is replaced. A missing or non-text FullName leaves a blank in its place,
    // and a format without the placeholder is returned unchanged.
    if (const auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, name ? *name : "");
    return format;
}

}  // namespace

Error QNUserUtilities::error(ErrorCode code, const std::string& description) {
    return Error(kErrorDomain, code, Value::dictionary({{platform::kErrorLocalizedDescriptionKey, Value(description)}}));
}

void QNUserUtilities::getPasswordWithCallbackBlock(const PasswordPrompt& prompt, PasswordCallback callback) {
    HXLog("QN User: Prompting for password");
    // Every outcome goes through this wrapper, so a failure is logged before the caller hears of
    // it. The prompt's answer holds a copy, which keeps the callback alive after this method
    // returns.
    auto finish = [callback = std::move(callback)](std::optional<Secret> password, std::optional<Error> failure) {
        if (failure)
            HXLog("QN User: Prompting for password [Failure] - Error: " + HXSafeErrorString(failure));
        callback(std::move(password), std::move(failure));
    };
    // Without a prompt the callback runs before this method returns, with the same code as an
    // Unavailable answer.
    if (!prompt) return finish(std::nullopt, error(CouldNotPrompt, "Could not prompt for password"));
    prompt(promptMessage(), [finish](PromptAnswer answer) {
        using Outcome = PromptAnswer::Outcome;
        switch (answer.outcome) {
            case Outcome::Unavailable:
                return finish(std::nullopt, error(CouldNotPrompt, "Could not prompt for password"));
            case Outcome::Cancelled:
                return finish(std::nullopt, error(PromptCancelled, "Password extraction status: Failure [User canceled]"));
            case Outcome::Failed:
                return finish(std::nullopt,
                              error(PromptFailed, fmt::format("Password extraction status: Failure [{}]", answer.status)));
            case Outcome::Entered:
                break;
        }
        // An Entered answer can still fail: a missing password and malformed bytes both become
        // PromptFailed with the same text.
        if (!answer.password || !isUTF8Text(answer.password->reveal()))
            return finish(std::nullopt, error(PromptFailed, "Password extraction status: Failure [pwd: nil]"));
        HXLog("QN User: Prompting for password [Success]");
        finish(std::move(answer.password), std::nullopt);
    });
}

std::optional<Error> QNUserUtilities::verifyPassword(const std::optional<Secret>& password) {
    std::optional<Error> failure;
    // An empty result and a false one mean different things: empty is reported as CreationFailed
    // because the directory gave no verdict, false as VerificationFailed because it refused the
    // password. A caller that sorts errors by code must expect CreationFailed from this step too.
    if (!password) {
        failure = error(VerificationFailed, "Password is nil");
    } else if (auto verified = platform::directory::DirectoryNode::verifyInstallerPassword(*password); !verified) {
        failure = error(CreationFailed, "Failed to obtain DW node.");
    } else if (!*verified) {
        failure = error(VerificationFailed, "Failed to verify the user's password");
    } else {
        HXLog("QN User: Password verification [Success]");
    }
    if (failure) HXLog("QN User: Password verification [Failure] - Error: " + HXSafeErrorString(failure));
    return failure;
}

SecretDictionary QNUserUtilities::getUserInfoWithPassword(const std::optional<Secret>& password) {
    SecretDictionary info;
    if (password) info.setSecret(kPasswordKey, *password);
    for (const auto& [recordKey, key] : kRecordKeys) {
        // A key absent from the record is left out rather than stored as null, which lets
        // verifyUserCreationDictionary notice it.
        if (auto value = HXSetupAdminPlistValueForKey(recordKey)) info.setValue(key, std::move(*value));
    }
    info.setValue("kAdministrator", Value(true));
    return info;
}

std::optional<Error> QNUserUtilities::verifyUserCreationDictionary(const SecretDictionary& info) {
    // Collects all the gaps before failing, so one error names them together: with both names
    // absent the text joins "No Full Name " and "No Short Name" with " , ".
    std::vector<std::string> missing;
    if (!info.secret(kPasswordKey)) missing.emplace_back("No password ");
    if (!info.value("kUserFullName")) missing.emplace_back("No Full Name ");
    if (!info.value("kUserName")) missing.emplace_back("No Short Name");
    if (!info.value("kUserPictureData")) HXLog("QN User: Creation warning: No picture data");
    if (!info.value(kHintKey)) HXLog("QN User: Creation warning: No hint");
    if (missing.empty()) return std::nullopt;
    return error(CreationFailed, fmt::format("{}", fmt::join(missing, " , ")));
}

std::string QNUserUtilities::prettyPrintUserInfo(const SecretDictionary& info) {
    std::string text = "\n";
    auto hidden = [&](const char* key) { text += fmt::format("{}\t\t:\t****\n", key); };
    // The password gets one masked line whether it is held as a secret or as a plain value, and
    // the loop then skips its key. Other values except the hint are printed in full, so a new
    // sensitive key needs its own masking here.
    if (info.secret(kPasswordKey) || info.value(kPasswordKey)) hidden(kPasswordKey);
    for (const auto& [key, value] : info.values()) {
        if (key == kPasswordKey) continue;
        if (key == kHintKey) {
            hidden(kHintKey);
            continue;
        }
        text += fmt::format("{}\t:\t{}\n", key, value.description());
    }
    return text;
}

void QNUserUtilities::createUserWithPassword(HXSAConnectionProtocol& daemon, const std::optional<Secret>& password,
                                             UIDCallback callback) {
    const SecretDictionary info = getUserInfoWithPassword(password);
    // An incomplete dictionary is answered with uid 0 and the error, and the daemon is not called.
    if (auto failure = verifyUserCreationDictionary(info)) {
        HXLog("QN User: Creation [Failure] - Error: " + HXSafeErrorString(failure));
        return callback(0, std::move(failure));
    }
    HXLog("QN User: Creation [Attempting] for: " + prettyPrintUserInfo(info));
    daemon.createQNUserWithInfo(info, [callback = std::move(callback)](std::uint32_t uid) {
        HXLog(fmt::format("QN User: Created with UID [{}]", uid));
        // Zero marks failure, so the callback gets either a nonzero uid without an error or 0 with
        // one.
        if (uid == 0) return callback(0, error(CreationFailed, "User creation failed"));
        callback(uid, std::nullopt);
    });
}
