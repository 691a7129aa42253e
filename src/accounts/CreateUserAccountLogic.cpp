/*
 * Decides what a new account's typed values become and whether they may be used, by plain
 * functions that keep no state between calls. The name functions feed the checks: validate fills a
 * blank account name through derivedShortName, which relies on sanitizedShortName, and then tests
 * the result. The verdict builds up as the checks run, so flags set early survive while the alert
 * and focus are overwritten by later failures. The remaining functions map circumstances or
 * presets to a choice, a text key or a set of field values.
 */
#include "accounts/CreateUserAccountLogic.h"

#include "accounts/LocalUserAccountManager.h"
#include "platform/directory/UserRecord.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kMaxShortName = 32;

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Returns a view into the caller's text, so that text must outlive the result and stay unmodified.
// Blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool isNameCharacter(unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; }
bool canBeginName(unsigned char c) { return std::isalpha(c) || c == '_'; }

}  // namespace

// For example, "3.Anna B" loses its space, then the leading "3.", and ends as "annab".
std::string CreateUserAccountLogic::sanitizedShortName(std::string_view text) {
    std::string name;
    for (unsigned char c : text) {
        // Bytes from 0x80 up are dropped before the character test, so a UTF-8 "Zoë" contributes
        // just "Zo".
        if (c < 0x80 && isNameCharacter(c)) name.push_back(static_cast<char>(c));
    }
    const auto begin = std::find_if(name.begin(), name.end(), [](unsigned char c) { return canBeginName(c); });
    name.erase(name.begin(), begin);
    // Cutting comes after the leading characters are removed, so those don't use up any of the 32
    // places.
    if (name.size() > kMaxShortName) name.resize(kMaxShortName);
    name = lowercased(name);
    // The directory's own rule has the last word; a name it refuses becomes empty, which callers
    // treat as having no name.
    return platform::directory::UserRecord::isValidShortName(name) ? name : std::string();
}

std::string CreateUserAccountLogic::derivedShortName(std::string_view fullName, std::string_view shortName) {
    const std::string fromFullName = sanitizedShortName(fullName);
    // With "Ana Li" and "!!" this gives "anali". A short name with any usable content is returned
    // below exactly as typed, not sanitised.
    if (!fromFullName.empty() && sanitizedShortName(shortName).empty()) return fromFullName;
    return std::string(shortName);
}

bool CreateUserAccountLogic::hintRevealsPassword(std::string_view hint, std::string_view password) {
    // An empty password would otherwise match the start of every hint.
    if (password.empty()) return false;
    const std::string h = lowercased(hint);
    const std::string p = lowercased(password);
    // The size test must come first, because the subtraction for the ending would wrap around on a
    // hint shorter than the password.
    if (h.size() >= p.size() && (h.compare(0, p.size(), p) == 0 || h.compare(h.size() - p.size(), p.size(), p) == 0))
        return true;
    return h.find(" " + p + " ") != std::string::npos;
}

std::string CreateUserAccountLogic::familyName(std::string_view fullName) {
    const std::string_view name = trimmed(fullName);
    // Trimming first keeps a trailing space from yielding an empty word: "Ana Li " gives "Li". A
    // single word is returned whole.
    const auto space = name.find_last_of(' ');
    return std::string(space == std::string_view::npos ? name : name.substr(space + 1));
}

CreateUserAccountVerdict CreateUserAccountLogic::validate(const CreateUserAccountInput& input,
                                                          const CreateUserAccountChecks& checks) {
    CreateUserAccountVerdict v;
    // Each call replaces the previous alert. The length is reset too, so a minimum left by an
    // earlier password failure can't accompany another message.
    auto fail = [&v](const char* title, const char* message, CreateUserAccountField focus) {
        v.passed = false;
        v.titleKey = title;
        v.messageKey = message;
        v.messageLength.reset();
        v.focus = focus;
    };
    const std::string_view password = input.password.reveal();
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes (binary 10xxxxxx),
    // so "é" counts once although it takes two bytes.
    const std::size_t passwordChars = static_cast<std::size_t>(
        std::count_if(password.begin(), password.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));

    // An empty password gets the generic message whatever the policy: while
    // the pane is up the machine's policy only forbids an empty password, and
    // "at least 1 characters" would tell the person nothing the generic
    // message does not.
    if (!password.empty() && checks.minimumPasswordLength > 0 && passwordChars < checks.minimumPasswordLength) {
        fail("CREATE_USER_ACCOUNT_PASSWORD_LENGTH_TITLE", "CREATE_USER_ACCOUNT_PASSWORD_LENGTH_MESSAGE",
             CreateUserAccountField::Password);
        // Must follow the fail call, which clears this value.
        v.messageLength = checks.minimumPasswordLength;
    }
    if (v.passed && password.empty())
        fail("CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE", "CREATE_USER_ACCOUNT_GENERIC_ERROR_MESSAGE",
             CreateUserAccountField::Password);
    if (v.passed && !(input.password == input.verify)) {
        // Stays set even if a later name check takes over the alert, so the mismatched entries are
        // still emptied.
        v.clearPasswords = true;
        fail("CREATE_USER_ACCOUNT_PASSWORD_MISMATCH_TITLE", "CREATE_USER_ACCOUNT_PASSWORD_MISMATCH_MESSAGE",
             CreateUserAccountField::Password);
    }
    if (v.passed && checks.passwordContent && checks.passwordContent(input.password, input.shortName))
        fail("CREATE_USER_ACCOUNT_PASSWORD_CONTENT_INVALID_TITLE", "CREATE_USER_ACCOUNT_PASSWORD_CONTENT_INVALID_MESSAGE",
             CreateUserAccountField::Password);

    v.passwordFail = password.empty() || !(input.password == input.verify);
    // Needs a non-empty password typed the same twice, but not one that passed the length or
    // content check; a revealing hint then replaces that alert.
    if (!v.passwordFail && hintRevealsPassword(input.hint, password)) {
        fail("CREATE_USER_ACCOUNT_HINT_CONTAINS_TITLE", "CREATE_USER_ACCOUNT_HINT_MATCHES_MESSAGE",
             CreateUserAccountField::Hint);
        v.hintFail = true;
    }

    const std::string_view fullName = trimmed(input.fullName);
    v.shortName = input.shortName;
    if (!fullName.empty() && trimmed(v.shortName).empty())
        v.shortName = derivedShortName(input.fullName, v.shortName);
    // This view points into v.shortName, which must not change from here on.
    const std::string_view shortName = trimmed(v.shortName);

    // The branches are exclusive, so the first full-name problem found is the one reported. An
    // empty account name is handled here too, so that a missing full name keeps the focus when
    // both are blank.
    if (fullName.empty()) {
        fail("CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE", "CREATE_USER_ACCOUNT_GENERIC_ERROR_MESSAGE",
             CreateUserAccountField::FullName);
        v.fullNameFail = true;
    } else if (shortName.empty()) {
        fail("CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE", "CREATE_USER_ACCOUNT_GENERIC_ERROR_MESSAGE",
             CreateUserAccountField::ShortName);
    } else if (!platform::directory::UserRecord::isValidFullName(input.fullName)) {
        // A name the directory cannot store (control characters, too long).
        fail("CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE", "CREATE_USER_ACCOUNT_GENERIC_ERROR_MESSAGE",
             CreateUserAccountField::FullName);
        v.fullNameFail = true;
    } else if ((checks.fullNameTaken && checks.fullNameTaken(input.fullName)) ||
               LocalUserAccountManager::nameIsReserved(input.fullName)) {
        fail("CREATE_USER_ACCOUNT_NAME_CONFLICT_TITLE", "CREATE_USER_ACCOUNT_NAME_CONFLICT_MESSAGE",
             CreateUserAccountField::FullName);
        v.fullNameFail = true;
    }

    if (shortName.empty()) {
        // Only the mark is needed, since the chain above has already failed for one of the two
        // empty names.
        v.shortNameFail = true;
    } else if (!platform::directory::UserRecord::isValidShortName(shortName)) {
        // Typed past the derivation: the daemon would refuse it, so say so here.
        fail("CREATE_USER_ACCOUNT_GENERIC_ERROR_TITLE", "CREATE_USER_ACCOUNT_GENERIC_ERROR_MESSAGE",
             CreateUserAccountField::ShortName);
        v.shortNameFail = true;
    } else if ((checks.shortNameTaken && checks.shortNameTaken(shortName)) || LocalUserAccountManager::nameIsReserved(shortName)) {
        // When both names are taken, this moves the focus to the account name while the full name
        // keeps its mark.
        fail("CREATE_USER_ACCOUNT_NAME_CONFLICT_TITLE", "CREATE_USER_ACCOUNT_NAME_CONFLICT_MESSAGE",
             CreateUserAccountField::ShortName);
        v.shortNameFail = true;
    }
    return v;
}

bool CreateUserAccountLogic::shouldHideCorvaneIDPasswordReset(const CloudResetCircumstances& c) {
    if (c.managementSkipsCloudAccountPane) return true;
    // Having joined Wi-Fi earlier is enough to keep the option even if the internet is unreachable
    // now.
    if (!c.internetReachable && !c.wasConnectedToWiFi) return true;
    if (c.autoAdvance) return true;
    if (c.platformSSOContext) return true;
    return c.managedMigration;
}

std::string CreateUserAccountLogic::templateBodyKey(bool platformSSOContext, bool locked, bool presetPassword) {
    if (!platformSSOContext || !locked) return "CREATE_USER_ACCOUNT_HEADER";
    return presetPassword ? "CREATE_USER_ACCOUNT_IDENTITY_PROVIDER_PASSWORD_HEADER"
                          : "CREATE_USER_ACCOUNT_IDENTITY_PROVIDER_HEADER";
}

std::string CreateUserAccountLogic::withArgument(std::string format, std::string_view argument) {
    // Replaces the first placeholder only; a format without one comes back unchanged.
    if (const auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

CreateUserAccountPresetFields CreateUserAccountLogic::presetFields(const CreateUserAccountPresets& presets) {
    CreateUserAccountPresetFields fields;
    auto nonEmpty = [](const std::optional<std::string>& text) { return text && !text->empty(); };
    // A preset password alone fills nothing: it belongs to a preset account.
    if (!nonEmpty(presets.fullName) && !nonEmpty(presets.userName)) {
        // The nearby name never gets a lock, even when the presets are marked locked.
        if (nonEmpty(presets.nearbyDeviceFullName)) fields.fullName = presets.nearbyDeviceFullName;
        return fields;
    }
    if (nonEmpty(presets.fullName)) {
        fields.fullName = presets.fullName;
        // Locks are set field by field, so a locked preset holding just an account name leaves the
        // full name editable.
        fields.lockFullName = presets.locked;
    }
    if (nonEmpty(presets.userName)) {
        fields.userName = presets.userName;
        fields.lockUserName = presets.locked;
    }
    // Reached only when a full name or account name was preset.
    if (presets.password && !presets.password->empty()) {
        fields.password = presets.password;
        fields.lockPassword = presets.locked;
    }
    return fields;
}
