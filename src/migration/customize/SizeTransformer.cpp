/*
 * Turns size values into styled text and registers the ready-made transformers by name. The
 * constructor resolves a prefix identifier into a localised prefix, handed to the SizeFormatter,
 * and an alignment. For each value the formatter makes the whole text, which is then cut at the
 * prefix length so that only the number can turn red. transformedValue runs the same path and
 * keeps just the characters.
 */
#include "migration/customize/SizeTransformer.h"

#include "migration/customize/CustomizeStrings.h"
#include "migration/customize/NameInConflictImageTransformer.h"
#include "platform/foundation/WholeNumber.h"

#include <mutex>

namespace {

struct Prefix {
    // Null means no prefix, which prefixText passes on as nullopt without a lookup.
    const char* key;
    std::optional<platform::ui::TextAlignment> alignment;
};

Prefix prefixFor(int id) {
    switch (id) {
        case SizeTransformer::kRemainingSpace:
            return {"REM_SPACE", std::nullopt};
        case SizeTransformer::kRemainingSpaceSoFar:
            return {"REM_SPACE_SO_FAR", std::nullopt};
        case SizeTransformer::kSelectedItems:
            return {"SEL_ITEMS", platform::ui::TextAlignment::Right};
        default:
            return {nullptr, std::nullopt};
    }
}

std::optional<std::string> prefixText(int id) {
    const Prefix prefix = prefixFor(id);
    if (!prefix.key) return std::nullopt;
    return CustomizeStrings::localizedOrEmpty(prefix.key);
}

}  // namespace

SizeTransformer::SizeTransformer(int prefixStringID, std::string localeIdentifier)
    : sizeFormatter_(prefixText(prefixStringID), std::move(localeIdentifier)),
      textAlignment_(prefixFor(prefixStringID).alignment) {}

SizeTransformer::SizeTransformer(int prefixStringID) : SizeTransformer(prefixStringID, std::string()) {}

platform::ui::StyledText SizeTransformer::transformedStyledValue(const platform::Value& value) const {
    const std::string text = sizeFormatter_.stringForObjectValue(value);
    platform::ui::TextAttributes plain;
    plain.fontSize = kFontSize;
    platform::ui::StyledText styled;
    const auto number = platform::wholeNumber(value);
    // The formatter puts this same string in front, so its length in bytes is exactly where the
    // number begins.
    const std::size_t prefixLength = sizeFormatter_.formatString().value_or(std::string()).size();
    // With the 17-byte prefix "Space remaining: ", -5000 gives a plain run of 17 bytes and a red
    // rest. -1 is not below kCalculating and stays plain. -2 is below it, but its text is empty,
    // so neither branch appends anything.
    if (number && *number < SizeFormatter::kCalculating && text.size() > prefixLength) {
        platform::ui::TextAttributes red = plain;
        red.color = systemRed();
        if (prefixLength > 0) styled.append(text.substr(0, prefixLength), plain);
        styled.append(text.substr(prefixLength), red);
    } else if (!text.empty()) {
        styled.append(text, plain);
    }
    return styled;
}

platform::Value SizeTransformer::transformedValue(const platform::Value& value) const {
    return platform::Value(transformedStyledValue(value).plainText());
}

void SizeTransformer::registerNamedTransformers(const std::string& localeIdentifier) {
    static std::once_flag once;
    // The first call decides the locale identifier; later calls do nothing, whatever they pass.
    // Capturing by reference is enough because call_once runs the lambda before it returns.
    std::call_once(once, [&localeIdentifier] {
        using platform::ValueTransformerRegistry;
        ValueTransformerRegistry::setValueTransformer(
            std::make_shared<SizeTransformer>(kSelectedItems, localeIdentifier), "SizeSelectedItemsTransformer");
        ValueTransformerRegistry::setValueTransformer(
            std::make_shared<SizeTransformer>(kRemainingSpace, localeIdentifier), "SizeFreeSpaceTransformer");
        ValueTransformerRegistry::setValueTransformer(
            std::make_shared<SizeTransformer>(kRemainingSpaceSoFar, localeIdentifier), "SizeFreeSpaceSoFarTransformer");
        ValueTransformerRegistry::setValueTransformer(std::make_shared<SizeTransformer>(kNoPrefix, localeIdentifier),
                                                      "SizeTransformer");
        ValueTransformerRegistry::setValueTransformer(std::make_shared<NameInConflictImageTransformer>(),
                                                      NameInConflictImageTransformer::kName);
    });
}
