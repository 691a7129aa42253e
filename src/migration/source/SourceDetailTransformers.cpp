/*
 * Turns one item of a source list into the icon name and texts its row shows. A record is read by
 * its backup date and a source by its fields, while an empty item or a null source gives no
 * result. Dates and counts are written by the SourceDetailClock passed in, and most words come
 * from SourceStrings. The state line has an order of preference: the source's own state text, then
 * the backup's date, then the bundle's progress or error, which the state error transformer words.
 */
#include "migration/source/SourceDetailTransformers.h"

#include "migration/source/SourceStrings.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/locale/DateText.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/locale/NumberText.h"

#include <fmt/format.h>

namespace {

// Asked again at each call, so a clock that already exists follows a change of locale.
std::string currentLocale() { return platform::locale::LanguageInfo::currentLocaleIdentifier(); }

// A missing key and a value that yields no date look the same to the callers.
std::optional<platform::Date> backupDateOf(const platform::Value& record) {
    const platform::Value* date = record.find("backup_date");
    return date ? date->dateValue() : std::nullopt;
}

// Folds "not a source" and "a null source" into one null result, so callers need a single test.
// The pointer leads into the item and is valid only as long as the item is.
const SourceSystemPtr* sourceOf(const SourceDetailItem& item) {
    const auto* source = std::get_if<SourceSystemPtr>(&item);
    return source && *source ? source : nullptr;
}

// The source must have a state error, since it is dereferenced without a test; both calls below
// check first.
std::string stateErrorText(const MigrationSourceSystem& source) {
    return SelectSourceDetailStateErrorDescriptionTransformer::transformedValue(platform::Value(*source.stateError));
}

std::string bundleStateText(const MigrationSourceSystem& bundle, const SourceDetailClock& clock) {
    switch (bundle.state) {
        case SourceStateNotConnected:
            return bundle.encrypted ? SourceStrings::localized("BACKUP_SOURCE_CLICK_TO_UNLOCK") : std::string();
        case SourceStateConnecting:
        case SourceStateMounting:
            return SourceStrings::localized("BACKUP_SOURCE_CONNECT_SHEET_MOUNTING");
        case SourceStateConnected:
            // A connected bundle with no system found yet falls past this block and still reads as
            // mounting, unless it has an error to show.
            if (bundle.foundSystems > 0) {
                // With 3 of 3 found the "all" text is used, with 1 of 3 the "still finding" text.
                // The comparison is >= so that a found count above the total also reads as all
                // found, written with the total.
                if (bundle.foundSystems >= bundle.totalSystems)
                    return SourceStrings::formatted("BACKED_UP_VOLUME_FOUND_ALL_FORMAT", {clock.number(bundle.totalSystems)});
                return SourceStrings::formatted("BACKED_UP_VOLUME_FOUND_SOME_AND_STILL_FINDING_FORMAT",
                                                {clock.number(bundle.foundSystems), clock.number(bundle.totalSystems)});
            }
            return bundle.stateError ? stateErrorText(bundle) : SourceStrings::localized("BACKUP_SOURCE_CONNECT_SHEET_MOUNTING");
        case SourceStateFailed:
            return bundle.stateError ? stateErrorText(bundle) : std::string();
        default:
            return {};
    }
}

}  // namespace

// Fills the five functions that have no default in the header; now keeps its own.
SourceDetailClock::SourceDetailClock() {
    using platform::locale::DateTextStyle;
    using platform::locale::dateText;
    sameDay = [](platform::Date a, platform::Date b) { return platform::locale::sameCalendarDay(a, b, currentLocale()); };
    fullDate = [](platform::Date date) {
        return dateText(date, DateTextStyle::Full, DateTextStyle::None, false, currentLocale());
    };
    fullTime = [](platform::Date date) {
        return dateText(date, DateTextStyle::None, DateTextStyle::Full, false, currentLocale());
    };
    longDateFullTime = [](platform::Date date) {
        return dateText(date, DateTextStyle::Long, DateTextStyle::Full, true, currentLocale());
    };
    number = [](std::int64_t value) { return platform::locale::plainNumberText(value, currentLocale()); };
}

std::optional<std::string> SelectSourceDetailImageTransformer::transformedValue(const SourceDetailItem& item) {
    // The record's content is not looked at, so one without a date gets this icon too.
    if (std::holds_alternative<platform::Value>(item)) return std::string("folder.library");
    if (const auto* source = sourceOf(item)) return (*source)->kind == 10 || (*source)->kind == 11
                                                        ? std::string("desktopcomputer")
                                                        : std::string("externaldrive");
    return std::nullopt;
}

std::optional<SourceDetailText> SelectSourceDetailDisplayNameTransformer::transformedValue(
    const SourceDetailItem& item, const SourceDetailClock& clock) {
    if (const auto* record = std::get_if<platform::Value>(&item)) {
        auto date = backupDateOf(*record);
        // A record without a date still gives a row text, the label with both slots empty, rather
        // than no result.
        if (!date) return SourceDetailText{SourceStrings::formatted("BACKWELL_DATED_BACKUP_LABEL", {"", ""})};
        const platform::Date today = clock.now();
        const platform::Date yesterday = platform::Date::fromUnixSeconds(today.unixSeconds() - 86400);
        // Just one of the two gets filled and the other leaves its slot in the label empty. The
        // comparison is by calendar day, not elapsed time: at 00:10, a backup made at 23:50 is
        // yesterday's although it is twenty minutes old.
        std::string dayWord, dateText;
        if (clock.sameDay(*date, today))
            dayWord = SourceStrings::localized("DAY_IS_TODAY");
        else if (clock.sameDay(*date, yesterday))
            dayWord = SourceStrings::localized("DAY_WAS_YESTERDAY");
        else
            dateText = clock.fullDate(*date);
        return SourceDetailText{SourceStrings::formatted("BACKWELL_DATED_BACKUP_LABEL", {dayWord, dateText})};
    }
    const auto* source = sourceOf(item);
    if (!source) return std::nullopt;
    const auto& system = **source;
    // A backup named "Studio" on volume "Data" reads "Studio (Data)". This is the one branch that
    // passes on ineligible; the other name texts keep disabled at false.
    if (system.backup && !system.volumeName.empty())
        return SourceDetailText{fmt::format("{} ({})", system.systemName, system.volumeName), system.ineligible};
    return SourceDetailText{system.displayName};
}

std::optional<SourceDetailText> SelectSourceDetailDisplayStateTransformer::transformedValue(
    const SourceDetailItem& item, const SourceDetailClock& clock) {
    if (const auto* record = std::get_if<platform::Value>(&item)) {
        auto date = backupDateOf(*record);
        // Uses the same label as the name line, with the day slot empty and the time in the second
        // slot.
        return SourceDetailText{
            SourceStrings::formatted("BACKWELL_DATED_BACKUP_LABEL", {"", date ? clock.fullTime(*date) : std::string()})};
    }
    const auto* source = sourceOf(item);
    if (!source) return std::nullopt;
    const auto& system = **source;
    std::string text = system.stateText;
    // The checks run in order of preference: a source that is both a backup and a bundle shows its
    // backup date. One that is neither gets an empty text, which is still a result and still
    // carries the disabled flag.
    if (text.empty()) {
        if (system.backup)
            text = system.backupDate ? SourceStrings::formatted("BACKWELL_VOLUME_LABEL", {clock.longDateFullTime(*system.backupDate)})
                                     : std::string();
        else if (system.bundle)
            text = bundleStateText(system, clock);
    }
    return SourceDetailText{text, system.ineligible};
}

std::optional<std::string> SelectSourceDetailIneligibilityDescriptionTransformer::transformedValue(
    const SourceDetailItem& item) {
    const auto* source = sourceOf(item);
    // Only backups report a reason; for other sources the field is not read.
    if (!source || !(*source)->backup) return std::nullopt;
    return (*source)->ineligibilityReason;
}

std::string SelectSourceDetailStateErrorDescriptionTransformer::transformedValue(const platform::Value& code) {
    // Separates a code of the wrong type ("Unknown Value") from a number without a text of its own
    // ("Unknown Error").
    if (!code.isNumber()) return "Unknown Value";
    // A number that wholeNumber() gives no result for becomes 0, which has no case and so ends in
    // the default.
    switch (platform::wholeNumber(code).value_or(0)) {
        case 1:
            return SourceStrings::localized("MOUNT_FAILED_GENERIC_ERROR");
        case 2:
            return SourceStrings::localized("MOUNT_FAILED_AUTHENTICATION_ERROR");
        case 3:
            return SourceStrings::localized("MOUNT_FAILED_SPARSEBUNDLE_BUSY_ERROR");
        case 4:
            return SourceStrings::localized("NO_VOLUMES_FOUND_ERROR");
        default:
            return "Unknown Error";
    }
}

std::string MigrationValueTransformer::transformForNetworkInterfaceWithType(std::int32_t type, bool isWAPI) {
    // isWAPI changes the name of type 2 alone. Type 4 has no case and reads as indeterminate,
    // which is a different text from the unknown of 0 and 1.
    switch (type) {
        case 0:
        case 1:
            return SourceStrings::localized("NETWORK_INTERFACE_NAME_UNKNOWN");
        case 2:
            return SourceStrings::localized(isWAPI ? "NETWORK_INTERFACE_NAME_WLAN" : "NETWORK_INTERFACE_NAME_WIFI");
        case 3:
            return SourceStrings::localized("NETWORK_INTERFACE_NAME_ETHERNET");
        case 5:
            return SourceStrings::localized("NETWORK_INTERFACE_NAME_THUNDERBOLT");
        case 6:
            return SourceStrings::localized("NETWORK_INTERFACE_NAME_LOOPBACK");
        case 7:
        case 8:
            return SourceStrings::localized("NETWORK_INTERFACE_NAME_PEERTOPEER");
        default:
            return SourceStrings::localized("NETWORK_INTERFACE_NAME_INDETERMINATE");
    }
}

std::string MigrationValueTransformer::symbolForConnectionFamilyWithType(std::uint64_t family) {
    // These numbers are a separate scale from the interface types above: 3 is Thunderbolt here but
    // Ethernet there. The results are fixed symbol names and are not localised.
    switch (family) {
        case 1:
            return "ethernet";
        case 2:
            return "wifi";
        case 3:
            return "thunderbolt";
        default:
            return "arrow.left.and.right";
    }
}
