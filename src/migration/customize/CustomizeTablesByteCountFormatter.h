#pragma once
// The size column of the customization's tables: small items (under 10 MiB)
// show no size at all, larger ones "— " and their size.

#include "platform/foundation/Value.h"
#include "platform/locale/ByteCountFormatter.h"

#include <string>

class CustomizeTablesByteCountFormatter : public platform::locale::ByteCountFormatter {
public:
    static constexpr std::uint64_t kSmallestShown = 0xA00000;

    std::string stringForObjectValue(const platform::Value& value) const;
};
