/*
 * Parses a property list of settings and writes the allowed ones to preferences in three stages:
 * the blob is checked as a whole, each entry is set or counted as refused, and the touched domains
 * are then synchronized. A bad blob ends the call before anything is written, while a bad entry
 * costs only itself.
 */
#include "platform/accessibility/AccessibilitySettingsRestore.h"

#include "platform/accessibility/AccessibilityCarryOver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"

#include <fmt/format.h>

#include <map>
#include <string_view>

namespace platform::accessibility {
namespace {

platform::log::Logger& restoreLog() {
    static platform::log::Logger logger("corvane.accessibility", "restore");
    return logger;
}

}  // namespace

RestoreResult AccessibilitySettingsRestore::restoreForSetup(const Data& blob) {
    RestoreResult result;
    // Checked before parsing, so an oversized blob costs no parsing work; exactly kMaxBlobBytes
    // still passes.
    if (blob.size() > kMaxBlobBytes) {
        restoreLog().write(platform::log::Level::Error,
                           fmt::format("Refusing accessibility settings of {} bytes", blob.size()));
        return result;
    }
    auto settings = plist::parse(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    if (!settings || !settings->isDictionary()) {
        restoreLog().write(platform::log::Level::Error, "Refusing accessibility settings that are not a dictionary");
        return result;
    }
    std::map<std::string, Preferences> domains;
    for (const auto& [domain, entries] : *settings->dictionaryValue()) {
        if (!entries.isDictionary()) {
            // A domain that is not a dictionary counts as one refusal. Two good settings, one
            // unknown key and one such domain give applied 2 and refused 2.
            ++result.refused;
            continue;
        }
        for (const auto& [key, value] : *entries.dictionaryValue()) {
            const CarriedSetting* setting = AccessibilityCarryOver::find(domain, key);
            if (!setting || !setting->accepts(value)) {
                ++result.refused;
                continue;
            }
            // The Preferences object is made at a domain's first accepted entry and reused after
            // that, so a domain with nothing accepted is not synchronized.
            domains.try_emplace(domain, domain).first->second.set(key, value);
            ++result.applied;
        }
    }
    result.accepted = true;
    // synchronize() stands on the left of && so that it runs for every domain even after an
    // earlier one failed; one failure is enough to leave accepted false. With no domains it stays
    // true.
    for (auto& [name, preferences] : domains) result.accepted = preferences.synchronize() && result.accepted;
    restoreLog().write(platform::log::Level::Default,
                       fmt::format("Restored {} accessibility settings, left out {}", result.applied, result.refused));
    return result;
}

}  // namespace platform::accessibility
