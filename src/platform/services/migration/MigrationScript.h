#pragma once
// Reading the parts of the sources' file that script the stand-in's peers
// (the PC it pairs with, the computer it serves): a section, its seconds and
// flags with defaults, and the random draws the peers make.

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::services::migration {

class MigrationSources;

struct MigrationScript {
    // The file's dictionary under `key`; an empty one without it.
    static Value section(MigrationSources& sources, const char* key);
    // Whole or fractional seconds, else `fallback`; never negative.
    static Duration seconds(const Value& section, const char* key, double fallback);
    static bool flag(const Value& section, const char* key, bool fallback);
    static std::optional<std::int64_t> number(const Value& section, const char* key);
    static std::optional<std::string> text(const Value& section, const char* key);
    // A number below `range`, uniformly, from the kernel's random source.
    static std::uint32_t randomBelow(std::uint32_t range);
};

}  // namespace platform::services::migration
