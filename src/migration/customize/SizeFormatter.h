#pragma once
// A size of the migration customization as text: an optional prefix ("Space
// remaining: ") and the byte count as a file size. Two values are special:
// -1 (and anything that is not a number) means the size is still being
// calculated, and -2 means there is nothing to show at all.

#include "platform/foundation/Value.h"
#include "platform/locale/ByteCountFormatter.h"

#include <optional>
#include <string>

class SizeFormatter {
public:
    static constexpr std::int64_t kCalculating = -1;
    static constexpr std::int64_t kHidden = -2;

    // The locale takes no part in the text: sizes read the same everywhere.
    SizeFormatter(std::optional<std::string> prefix, std::string localeIdentifier = {});

    const std::optional<std::string>& formatString() const { return formatString_; }
    std::string stringForObjectValue(const platform::Value& value) const;

private:
    std::optional<std::string> formatString_;
    platform::locale::ByteCountFormatter numberFormatter_;
};
