/*
 * Switches one named cloud service of the signed-in account on or off, by one of two routes.
 * HXCirrantSetServiceEnabled first requires a signed-in account, then hands the identifiers of the
 * delayed list to a timed block and looks the others up in a table whose row gives the service to
 * switch, the log texts and an option. Both routes ask canBeSwitched before they switch, and a
 * refusal ends in a log line. The two desktop-and-documents queries at the end read the same kind
 * of account object but change nothing.
 */
#include "cloudaccount/support/CirrantServiceSwitching.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/support/CirrantLogRedaction.h"
#include "cloudaccount/support/CirrantServiceLists.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/prefs/Preferences.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <optional>

using platform::cloudaccounts::AccountServices;
using namespace CirrantService;

namespace {

constexpr const char* kSetServiceEnabled = "HXCirrantSetServiceEnabled";
constexpr std::chrono::duration<double> kDefaultDelay{3.0};

const char* verbOf(bool enable) { return enable ? "Enabling" : "Disabling"; }
const char* stateOf(bool enable) { return enable ? "enabled" : "disabled"; }

// One row of the switching table: the service looked up and the three
// messages. `missingTakesState`: the "missing" message is filled with the
// state word instead of "enable".
struct SwitchRow {
    // The identifiers that select this row. They can differ from `service`, which is the one the
    // account is asked about and told to switch: kDesktop and kDocuments both lead to
    // kDocumentsAndData.
    std::vector<std::string> identifiers;
    const char* service;
    const char* missing;
    bool missingTakesState;
    const char* cannotBeSwitched;
    // The number of placeholders differs by row: two for mail, none for the device locator, one
    // for the others. switchRow picks its arguments by identifier to match, so a text with another
    // count needs its branch changed too; fmt throws when a placeholder has no argument.
    const char* switching;
    // Handed to setEnabled unchanged. Two rows can share a service and differ here: kPhotos passes
    // 160 and kCirrantPhotos 288, both to kPhotos.
    std::optional<std::int64_t> option;
};

// Built on first use and kept until the program ends, so the row pointers that rowFor hands out
// stay valid.
const std::vector<SwitchRow>& switchRows() {
    static const std::vector<SwitchRow> rows{
        {{kDeviceLocator}, kDeviceLocator, "No Cirrant Seekra Kivo service available to {}", false,
         "Cirrant Seekra Kivo cannot be {} on this machine for this user.", "Enabling Cirrant Seekra Kivo", std::nullopt},
        {{kMail}, kMail, "No Cirrant Mail service available to {}", true,
         "Cirrant Mail cannot be {} on this machine for this user.", "{} Cirrant Mail: {}", std::nullopt},
        {{kNotes}, kNotes, "No Cirrant Notes service available to {}", false,
         "Cirrant Notes cannot be {} on this machine for this user.", "{} Cirrant Notes", std::nullopt},
        {{kDocumentsAndData}, kDocumentsAndData, "No Cirrant Documents & Data service available to {}", false,
         "Cirrant Documents & Data cannot be {} on this machine for this user.", "{} Cirrant Documents & Data",
         std::nullopt},
        {{kDesktop, kDocuments}, kDocumentsAndData, "No Cirrant Desktop and Documents service available to {}", false,
         "Cirrant Desktop and Documents cannot be {} on this machine for this user.",
         "{} Cirrant Desktop and Documents", 96},
        {{kPhotos}, kPhotos, "No Media Stream service available to {}", false,
         "Media Stream cannot be {} on this machine for this user.", "{} Media Stream", 160},
        {{kCirrantPhotos}, kPhotos, "No Cirrant Photos service available to {}", false,
         "Cirrant Photos cannot be {} on this machine for this user.", "{} Cirrant Photos", 288},
        {{kCalendars}, kCalendars, "No Calendars service available to {}", false,
         "Calendars cannot be {} on this machine for this user.", "{} Calendars", 3},
    };
    return rows;
}

// Null when no row names the identifier. The delayed services have no row, so the caller has to
// sort them out first.
const SwitchRow* rowFor(const std::string& identifier) {
    for (const auto& row : switchRows())
        for (const auto& id : row.identifiers)
            if (id == identifier) return &row;
    return nullptr;
}

void log(const std::string& text) { HXLOG_AT(kSetServiceEnabled, text); }

void scheduleDelayedSwitch(const std::shared_ptr<AccountServices>& account, const std::string& identifier,
                           bool enable) {
    // The block below copies the shared pointer and the identifier, so both last through the wait
    // even if the caller lets go of them. The caller's checks are not repeated when it fires.
    const platform::Duration delay = CirrantDelayedSwitchDelay();
    // Seconds as a double whatever the unit of Duration, so the default is logged as "3.00".
    const double seconds = std::chrono::duration<double>(delay).count();
    log(fmt::format("{} '{}' after a {:.2f} second delay", verbOf(enable), identifier, seconds));
    platform::DispatchQueue::global(platform::QoS::Default)->asyncAfter(delay, [account, identifier, enable] {
        log(fmt::format("{} Cirrant service '{}'", verbOf(enable), identifier));
        account->setEnabled(identifier, enable, std::nullopt);
    });
}

// Presence is asked first, then permission, and each refusal returns before setEnabled.
void switchRow(AccountServices& account, const SwitchRow& row, const std::string& identifier, bool enable) {
    if (!account.hasService(row.service)) {
        log(fmt::format(fmt::runtime(row.missing), row.missingTakesState ? stateOf(enable) : "enable"));
        return;
    }
    if (!account.canBeSwitched(row.service)) {
        log(fmt::format(fmt::runtime(row.cannotBeSwitched), stateOf(enable)));
        return;
    }
    if (identifier == kMail) {
        // Kept in a local because `text` points into it. Without a non-empty address, mail is not
        // switched at all.
        const platform::Value address = account.property(row.service, "EmailAddress");
        const std::string* text = address.stringValue();
        if (!text || text->empty()) {
            log("Could not enable Cirrant Mail, no address specified by QJService");
            return;
        }
        // The address is the account holder's: only its tail reaches the log.
        log(fmt::format(fmt::runtime(row.switching), TruncateForLog(*text), stateOf(enable)));
    } else if (identifier == kDeviceLocator) {
        log(row.switching);
    } else {
        log(fmt::format(fmt::runtime(row.switching), verbOf(enable)));
    }
    // The row's service is switched, not the caller's identifier: kDesktop becomes
    // kDocumentsAndData with option 96.
    account.setEnabled(row.service, enable, row.option);
}

// Only a boolean that is true counts; a value of another type reads false.
bool isTrue(const platform::Value& value) { return value.isBool() && value.boolValue().value_or(false); }

}  // namespace

platform::Duration CirrantDelayedSwitchDelay() {
    if (platform::BuildInfo::hasInternalContent("corvane.Arvenel")) {
        platform::Preferences defaults("corvane.Arvenel", platform::PrefUser::Current);
        // Only a positive whole number of seconds is taken: 10 waits ten seconds, while 0, a
        // negative number or no entry falls through to the default.
        if (auto seconds = defaults.integerValue("HXDebugPostLoginDelay"); seconds && *seconds > 0)
            return std::chrono::seconds(*seconds);
    }
    return std::chrono::duration_cast<platform::Duration>(kDefaultDelay);
}

void HXCirrantSetServiceEnabled(const std::shared_ptr<AccountServices>& account, const std::string& identifier,
                                bool enable) {
    if (!account || !account->hasSignedInAccount()) {
        log("Failed to retrieve QJ_Account");
        return;
    }
    // Asked before the table is searched, since kNews, for example, has no row and would be logged
    // as unknown. Permission is checked now, so a refusal is logged at once and no timer is
    // started.
    if (CirrantIsDelayedEnableService(identifier)) {
        if (!account->canBeSwitched(identifier)) {
            log(fmt::format("Cirrant service '{}' cannot be {} on this machine for this user.", identifier,
                            stateOf(enable)));
            return;
        }
        scheduleDelayedSwitch(account, identifier, enable);
        return;
    }
    const SwitchRow* row = rowFor(identifier);
    if (!row) {
        log(fmt::format("Failed trying to {} unknown service {}", "enable", identifier));
        return;
    }
    switchRow(*account, *row, identifier, enable);
}

bool EnableCirrantServices(const std::shared_ptr<AccountServices>& account,
                           const std::vector<std::string>& identifiers) {
    // The result does not tell whether a switch worked, and delayed services are still waiting for
    // their timer when this returns.
    for (const auto& identifier : identifiers) HXCirrantSetServiceEnabled(account, identifier, true);
    return true;
}

// For kDocuments two things must hold: the documents-and-data service is on and its
// cirrantHomeEnabled property is true. Identifiers outside the desktop and documents pair are
// asked about directly.
bool CirrantDesktopDocumentsEnabled(const AccountServices& account, const std::string& identifier) {
    if (!account.hasSignedInAccount()) return false;
    if (identifier == kDocuments)
        return account.isEnabled(kDocumentsAndData) && isTrue(account.property(kDocumentsAndData, "cirrantHomeEnabled"));
    if (identifier == kDesktop) return false;
    return account.isEnabled(identifier);
}

bool CirrantDesktopDocumentsAvailable(const AccountServices& account, const std::string& identifier) {
    // Both halves get one answer, because both are kept through kDocumentsAndData.
    if (identifier == kDesktop || identifier == kDocuments)
        return account.canBeSwitched(kDocumentsAndData) &&
               isTrue(account.property(kDocumentsAndData, "cirrantHomeAvailable"));
    return account.canBeSwitched(identifier);
}
