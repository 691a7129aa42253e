/*
 * Answers from a property list whether a region needs the safety notice and what the notice says.
 * Both functions load the file themselves and keep nothing between calls, so a rewritten file
 * counts from the next call.
 */
#include "platform/safety/SafetyNoticeRegions.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <algorithm>
#include <cctype>

namespace platform::safety {
namespace {

std::optional<Value> facts() { return fs::readPropertyListFile(fs::underRoot(SafetyNoticeRegions::kServiceFile)); }

std::string upper(std::string text) {
    // The unsigned char parameter matters: std::toupper is undefined for negative values, which a
    // plain char may hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

bool SafetyNoticeRegions::requiresNotice(const std::optional<std::string>&, const std::optional<std::string>& regionCode) {
    if (!regionCode || regionCode->empty()) return false;
    // `regions` points into this value, so it must stay alive through the search.
    const auto file = facts();
    const Value* regions = file ? file->find("RegionsRequiringNotice") : nullptr;
    if (!regions || !regions->arrayValue()) return false;
    const std::string wanted = upper(*regionCode);
    // Entries that are not strings are passed over. Both sides are uppercased, so "kr" matches
    // "KR".
    return std::any_of(regions->arrayValue()->begin(), regions->arrayValue()->end(), [&](const Value& region) {
        return region.stringValue() && upper(*region.stringValue()) == wanted;
    });
}

std::string SafetyNoticeRegions::noticeText(const std::optional<std::string>&, const std::optional<std::string>&) {
    const auto file = facts();
    const Value* text = file ? file->find("NoticeText") : nullptr;
    if (text && text->stringValue() && !text->stringValue()->empty()) return *text->stringValue();
    return "Read the safety and handling information for this computer before you use it.";
}

}  // namespace platform::safety
