#pragma once
// The create-account pane's decisions, without the toolkit: turning typed
// text into an account name, and checking what the person typed before the
// account is made. The pane shows the verdict (one alert, the field to
// focus); the lookups of existing users are passed in.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class CreateUserAccountField { None, FullName, ShortName, Password, Hint };

struct CreateUserAccountInput {
    std::string fullName;
    std::string shortName;
    platform::Secret password;
    platform::Secret verify;
    std::string hint;
};

struct CreateUserAccountChecks {
    // The machine's minimum password length (0: no policy).
    unsigned minimumPasswordLength = 0;
    // The directory's refusal of a password for a short name, or nothing.
    std::function<std::optional<platform::Error>(const platform::Secret&, std::string_view)> passwordContent;
    // An existing local user has this full name / short name.
    std::function<bool(std::string_view)> fullNameTaken;
    std::function<bool(std::string_view)> shortNameTaken;
};

struct CreateUserAccountVerdict {
    bool passed = true;
    // String-table keys of the alert; the length message is a format taking the minimum length.
    std::string titleKey;
    std::string messageKey;
    std::optional<unsigned> messageLength;
    CreateUserAccountField focus = CreateUserAccountField::None;
    // The two password fields are emptied (they did not match).
    bool clearPasswords = false;
    bool fullNameFail = false;
    bool passwordFail = false;
    bool hintFail = false;
    bool shortNameFail = false;
    // The short name after derivation from the full name, when it was empty.
    std::string shortName;
};

// The first account's values that device management (or its single-sign-on
// registration) presets, and whether they are locked.
struct CreateUserAccountPresets {
    std::optional<std::string> fullName;
    std::optional<std::string> userName;
    std::optional<platform::Secret> password;
    bool locked = false;
    // The owner's full name a nearby phone sent: used only when the
    // configuration presets neither a full name nor an account name.
    std::optional<std::string> nearbyDeviceFullName;
};

// What the pane's fields take from the presets, and which of them are locked.
struct CreateUserAccountPresetFields {
    std::optional<std::string> fullName;
    std::optional<std::string> userName;
    std::optional<platform::Secret> password;
    bool lockFullName = false;
    bool lockUserName = false;
    bool lockPassword = false;
};

class CreateUserAccountLogic {
public:
    // The account name the directory would make of `text`: only letters,
    // digits, "_", "-" and "."; no leading dots or other characters a name
    // cannot begin with; lower case; at most 32 characters. Empty when
    // nothing is left.
    static std::string sanitizedShortName(std::string_view text);
    // The short name the pane shows: the sanitised full name when the
    // sanitised short name is empty, else the short name the person typed.
    static std::string derivedShortName(std::string_view fullName, std::string_view shortName);
    // Whether the hint gives the password away: it starts or ends with it, or
    // holds it as a word between spaces (compared without regard to case).
    static bool hintRevealsPassword(std::string_view hint, std::string_view password);
    // The checks of the pane, in the order the person meets their messages:
    // the password checks first, then the hint, then the names; the last
    // failing check gives the alert and the focus.
    static CreateUserAccountVerdict validate(const CreateUserAccountInput& input, const CreateUserAccountChecks& checks);
    // The family name the picture editor shows: the last space-separated word.
    static std::string familyName(std::string_view fullName);

    // What decides whether the pane offers to let the cloud account reset the
    // new password.
    struct CloudResetCircumstances {
        bool managementSkipsCloudAccountPane = false;
        bool internetReachable = false;
        bool wasConnectedToWiFi = false;
        bool autoAdvance = false;
        bool managedMigration = false;
        // The account comes from the organisation's single sign-on.
        bool platformSSOContext = false;
    };
    // The option is hidden when management skips the cloud-account pane, when
    // the machine is offline and never joined a Wi-Fi network in this setup,
    // while setup advances on its own, for an account from the organisation's
    // single sign-on, and in a managed migration.
    static bool shouldHideCorvaneIDPasswordReset(const CloudResetCircumstances& circumstances);

    // The pane's body text: the identity provider's texts only for a locked
    // single-sign-on account (the password one when its password is preset).
    static std::string templateBodyKey(bool platformSSOContext, bool locked, bool presetPassword);
    // `format` with its "%@" replaced by `argument`.
    static std::string withArgument(std::string format, std::string_view argument);
    // Each non-empty preset goes into its field, locked when the presets
    // are; nothing is filled unless a full name or an account name is preset.
    static CreateUserAccountPresetFields presetFields(const CreateUserAccountPresets& presets);
};
