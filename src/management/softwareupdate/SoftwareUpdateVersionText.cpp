/*
 * Builds the short version texts for the update panes from an optional marketing version and an
 * optional build. A version from outside goes through humanReadableOSVersionUnsanitized(), which
 * trims and shortens each part before the two are joined by a localized format; the running
 * system's own version goes straight to the joining step. Trimming and cutting count in UTF-16
 * units through ICU, and the result is turned back into UTF-8. No state is kept between calls.
 */
#include "management/softwareupdate/SoftwareUpdateVersionText.h"

#include "app/panes/PelwickStrings.h"
#include "platform/build/BuildInfo.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

// Fills each "%@" of `format` with the next argument, in order.
std::string fill(std::string format, std::initializer_list<std::string> arguments) {
    // The search goes on behind the inserted text, so a "%@" inside an argument is kept as text:
    // "%@ (%@)" with "%@" and "B" gives "%@ (B)". Surplus arguments are dropped, and surplus
    // placeholders stay in the result.
    std::size_t from = 0;
    for (const std::string& argument : arguments) {
        const auto at = format.find("%@", from);
        if (at == std::string::npos) break;
        format.replace(at, 2, argument);
        from = at + argument.size();
    }
    return format;
}

bool isBlank(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

std::string SoftwareUpdateVersionText::humanReadableOSVersion(const std::optional<std::string>& marketingVersion,
                                                              const std::optional<std::string>& buildVersion) {
    if (marketingVersion && buildVersion)
        return fill(PelwickStrings::localized("MANDATORY_SOFTWARE_UPDATE_HUMAN_READABLE_VERSION"),
                    {*marketingVersion, *buildVersion});
    if (marketingVersion) return *marketingVersion;
    if (buildVersion) return *buildVersion;
    return PelwickStrings::localized("MANDATORY_SOFTWARE_UPDATE_UNKNOWN_VERSION");
}

std::string SoftwareUpdateVersionText::humanReadableOSVersionUnsanitized(
    const std::optional<std::string>& marketingVersion, const std::optional<std::string>& buildVersion) {
    return humanReadableOSVersion(sanitizingVersionComponent(marketingVersion),
                                  sanitizingVersionComponent(buildVersion));
}

std::optional<std::string> SoftwareUpdateVersionText::sanitizingVersionComponent(
    const std::optional<std::string>& component) {
    if (!component) return std::nullopt;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(*component);
    // Both indexes count UTF-16 units but move by whole code points, so a surrogate pair is not
    // split. `end` is exclusive, which is why the last character is read one step before it.
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && isBlank(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start && isBlank(text.char32At(text.moveIndex32(end, -1)))) end = text.moveIndex32(end, -1);
    // A part that is empty or all blanks counts as missing, so the joined text falls back to the
    // other part or to the unknown-version text.
    if (start == end) return std::nullopt;
    std::string trimmed;
    text.tempSubStringBetween(start, end).toUTF8String(trimmed);
    return truncatingString(trimmed, 12);
}

std::string SoftwareUpdateVersionText::truncatingString(const std::string& text, std::size_t length) {
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
    // Limiting to the text's own length first keeps the cast to int32_t in range for a huge
    // `length`.
    const auto wanted = static_cast<int32_t>(std::min<std::size_t>(length, static_cast<std::size_t>(units.length())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    int32_t end = wanted;
    // If ICU gives no iterator, the cut stays at the plain unit count. Otherwise it moves outward:
    // with 12 wanted and a two-unit emoji in units 11 and 12, counted from 0, the cut goes to 13.
    if (U_SUCCESS(status) && characters) {
        characters->setText(units);
        // The boundary at or after the last unit wanted, so no character is cut.
        if (wanted > 0 && !characters->isBoundary(wanted)) end = characters->following(wanted);
        if (end == icu::BreakIterator::DONE) end = units.length();
    }
    // Tested after the widening, so a 13-unit text ending in such an emoji comes back whole and
    // without the truncation wrapper.
    if (end >= units.length()) return text;
    std::string cut;
    units.tempSubStringBetween(0, end).toUTF8String(cut);
    return fill(PelwickStrings::localized("MANDATORY_SOFTWARE_UPDATE_TRUNCATED_VERSION"), {cut});
}

std::optional<std::string> SoftwareUpdateVersionText::validateUpdateDisplayVersion(
    const std::optional<std::string>& version) {
    // Only a single space is turned into nothing; an empty string or two spaces pass through
    // unchanged.
    if (version && *version == " ") return std::nullopt;
    return version;
}

std::string SoftwareUpdateVersionText::makeHumanReadableCurrentOSVersion() {
    // This system has no server edition, so the system version record is the one.
    const auto record = platform::BuildInfo::systemVersion();
    std::optional<std::string> marketing, build;
    // An empty field is treated as missing, so the joined format is not filled with a blank part.
    if (record && !record->productVersion.empty()) marketing = record->productVersion;
    if (record && !record->productBuildVersion.empty()) build = record->productBuildVersion;
    return humanReadableOSVersion(marketing, build);
}
