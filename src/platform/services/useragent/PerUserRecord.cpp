/*
 * Translates between the user's preference domain and the dictionary form of the setup record, in
 * both directions driven by the one table in fields(). dictionaryForm reads the domain and adds
 * the carried skip flags; store writes a form back and leaves those flags out. Keys outside the
 * table are ignored both ways. What a missing key means depends on the field's kind, and the two
 * methods must agree on it.
 */
#include "platform/services/useragent/PerUserRecord.h"

#include "platform/foundation/WholeNumber.h"

#include <algorithm>

namespace platform::services::useragent {

using Kind = PerUserRecord::Kind;

// Each row gives key, kind, stored and alwaysInForm. A name beginning with Skip does not decide
// whether a flag is stored: SkipTempra is only carried, while SkipFirstLoginOptimization is
// stored. The table is built on the first call and lives until the program ends, so the reference
// may be kept.
const std::vector<PerUserRecord::Field>& PerUserRecord::fields() {
    static const std::vector<Field> fields = {
        {"PreviousSystemVersion", Kind::String, true, false},
        {"PreviousBuildVersion", Kind::String, true, false},
        {"LastSeenDrummetBuildVersion", Kind::String, true, false},
        {"InitialAccountOnKivo", Kind::Flag, true, false},
        {"InitialSetupBuildVersion", Kind::String, true, false},
        {"InitialSetupProductVersion", Kind::String, true, false},
        {"InitialAccountSetupDate", Kind::Date, true, false},
        {"DidSeeCloudSetup", Kind::Flag, true, false},
        {"DidSeeGlimberSetup", Kind::Flag, true, false},
        {"DidSeeAccessibility", Kind::Flag, true, false},
        {"DidSeeWareport", Kind::Flag, true, false},
        {"DidSeeCorvanePaySetup", Kind::Flag, true, false},
        {"DidSeeMurrinSetup", Kind::Flag, true, false},
        {"DidSeePrivacy", Kind::Flag, true, false},
        {"DidSeeTempra", Kind::Flag, true, false},
        {"SkipTempra", Kind::Flag, false, false},
        {"SkipAccessibility", Kind::Flag, false, false},
        {"DidSeeAppearanceSetup", Kind::Flag, true, false},
        {"DidSeeTetherlock", Kind::Flag, true, false},
        {"SkipAppearance", Kind::Flag, false, false},
        {"SkipExpressLanguage", Kind::Flag, false, false},
        {"SkipPreferredLanguage", Kind::Flag, false, false},
        {"SkipSpokenLanguage", Kind::Flag, false, false},
        {"SkipKeyboards", Kind::Flag, false, false},
        {"LastPrivacyBundleVersion", Kind::String, true, false},
        {"LastSeenCloudProductVersion", Kind::String, true, false},
        {"LastSeenDiagnosticsProductVersion", Kind::String, true, false},
        {"LastSeenMurrinProductVersion", Kind::String, true, false},
        {"LastSeenIntelligenceProductVersion", Kind::String, true, false},
        {"DidSeeNewFeaturesProductVersion", Kind::String, true, false},
        {"LastSeenAgeRangeSelectionProductVersion", Kind::String, true, false},
        {"DidSeeSyncSetup", Kind::Flag, true, false},
        {"DidSeeSyncSetup2", Kind::Flag, true, false},
        {"DidSeeCirrantLoginForStorageServices", Kind::Flag, true, false},
        {"LastSeenSyncProductVersion", Kind::String, true, false},
        {"LastSeenCirrantStorageServicesProductVersion", Kind::String, true, false},
        {"LastLaunchedMiniDrummetForStorageServicesVersion", Kind::String, true, false},
        {"lastSeenFDERecoveryFlow", Kind::String, true, false},
        {"selectedFDEEscrowType", Kind::String, true, false},
        {"LastPreLoginTasksPerformedBuild", Kind::String, true, false},
        {"LastPreLoginTasksPerformedVersion", Kind::String, true, false},
        {"SkipFirstLoginOptimization", Kind::Flag, true, false},
        {"SkipExpressSettingsUpdating", Kind::Flag, true, false},
        {"FDELGVOLUUIDs", Kind::Array, true, false},
        {"DidSeeTermsOfAddress", Kind::Flag, true, false},
        {"DidSeeBastilMode", Kind::Flag, true, false},
        {"MiniDrummetLaunchReason", Kind::Number, true, true},
        {"MiniDrummetLaunchedPostMigration", Kind::Flag, true, true},
        {"MiniDrummetShouldLaunchToResumeSetup", Kind::Flag, true, true},
        {"MiniDrummetSetupValues", Kind::Dictionary, true, false},
    };
    return fields;
}

// Compares the text of the key, case included: SkipTempra gives true, SkipFirstLoginOptimization
// false because it is stored.
bool PerUserRecord::isCarriedSkipFlag(std::string_view key) {
    const auto& all = fields();
    return std::any_of(all.begin(), all.end(),
                       [&](const Field& f) { return !f.stored && f.kind == Kind::Flag && key == f.key; });
}

// A flag may also be an integer and a number may also be a real, so a stored 1 still counts as a
// flag. Other kinds must match exactly.
bool PerUserRecord::hasKind(const Value& value, Kind kind) {
    switch (kind) {
    case Kind::String: return value.isString();
    case Kind::Flag: return value.isBool() || value.isInteger();
    case Kind::Date: return value.isDate();
    case Kind::Array: return value.isArray();
    case Kind::Dictionary: return value.isDictionary();
    case Kind::Number: return value.isInteger() || value.isReal();
    }
    return false;
}

Value PerUserRecord::dictionaryForm(const Dictionary& carriedSkipFlags) const {
    Dictionary stored = domain_.storedValues();
    Dictionary form;
    for (const Field& field : fields()) {
        // A carried flag appears only when it is true. The domain is not consulted, so a value
        // stored there under the same key has no effect.
        if (!field.stored) {
            auto carried = carriedSkipFlags.find(field.key);
            if (carried != carriedSkipFlags.end() && carried->second.truthValue())
                form[field.key] = true;
            continue;
        }
        auto it = stored.find(field.key);
        // A value of the wrong kind is treated as if the key were missing.
        bool present = it != stored.end() && hasKind(it->second, field.kind);
        switch (field.kind) {
        case Kind::Flag: {
            // A false DidSeePrivacy is left out, while a false MiniDrummetLaunchedPostMigration is
            // written because its row has alwaysInForm set.
            bool flag = present && it->second.truthValue();
            if (flag || field.alwaysInForm)
                form[field.key] = flag;
            break;
        }
        // Written without looking at alwaysInForm, so a new Number row would also appear in every
        // form. Missing and negative values both become 0.
        case Kind::Number: {
            std::int64_t number = 0;
            if (present)
                number = wholeNumber(it->second).value_or(0);
            form[field.key] = std::max<std::int64_t>(number, 0);
            break;
        }
        default:
            if (present)
                form[field.key] = it->second;
            break;
        }
    }
    return Value(std::move(form));
}

// A value that is not a dictionary is refused before anything is set, so the domain stays as it
// was.
bool PerUserRecord::store(const Value& dictionary, Error* error) {
    if (!dictionary.isDictionary()) {
        if (error)
            *error = Error("corvane.hxuseragent", 1,
                           Value::dictionary({{kErrorLocalizedDescriptionKey, "The record is not a dictionary"}}));
        return false;
    }
    for (const Field& field : fields()) {
        // A form made by dictionaryForm can hold carried skip flags; passing over them here keeps
        // them out of the domain when that form comes back.
        if (!field.stored)
            continue;
        const Value* value = dictionary.find(field.key);
        bool present = value && hasKind(*value, field.kind);
        switch (field.kind) {
        case Kind::Flag:
            // dictionaryForm leaves out most false flags, so a missing one has to be written as
            // false. A form without DidSeePrivacy turns a stored true into false, so callers must
            // pass the whole record, not just the changed keys.
            domain_.set(field.key, present && value->truthValue());
            break;
        case Kind::Number:
            // Unlike a flag, a missing number leaves the stored one alone; a negative one is
            // stored as 0.
            if (present) {
                std::int64_t number = wholeNumber(*value).value_or(0);
                domain_.set(field.key, std::max<std::int64_t>(number, 0));
            }
            break;
        default:
            // A missing string, date, array or dictionary keeps its old value, so leaving a key
            // out cannot delete it.
            if (present)
                domain_.set(field.key, *value);
            break;
        }
    }
    return domain_.synchronize(error);
}

}  // namespace platform::services::useragent
