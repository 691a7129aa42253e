/*
 * Reads typed settings from the sources' document for the simulated peers. A caller takes one
 * dictionary with section and passes it to the other readers; a key that is absent or of the wrong
 * type gives the fallback or nullopt.
 */
#include "platform/services/migration/MigrationScript.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/services/migration/MigrationSources.h"

#include <chrono>
#include <climits>

#include <sys/random.h>

namespace platform::services::migration {

Value MigrationScript::section(MigrationSources& sources, const char* key) {
    const Value document = sources.document();
    const Value* found = document.find(key);
    return found && found->dictionaryValue() ? *found : Value(Dictionary{});
}

Duration MigrationScript::seconds(const Value& section, const char* key, double fallback) {
    const Value* value = section.find(key);
    double secs = fallback;
    if (value && value->type() == Value::Type::Real && value->realValue()) secs = *value->realValue();
    if (value && value->type() == Value::Type::Integer && value->integerValue())
        secs = static_cast<double>(*value->integerValue());
    // The negated test also sends NaN to zero, which secs <= 0 would let through. A real -0.5
    // gives no delay, and a negative fallback would too.
    if (!(secs > 0)) secs = 0;
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(secs));
}

bool MigrationScript::flag(const Value& section, const char* key, bool fallback) {
    const Value* value = section.find(key);
    return value && value->boolValue() ? *value->boolValue() : fallback;
}

std::optional<std::int64_t> MigrationScript::number(const Value& section, const char* key) {
    const Value* value = section.find(key);
    return value ? wholeNumber(*value) : std::nullopt;
}

std::optional<std::string> MigrationScript::text(const Value& section, const char* key) {
    const Value* value = section.find(key);
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

std::uint32_t MigrationScript::randomBelow(std::uint32_t range) {
    // Draws from the largest fitting multiple of range upwards are rejected, since a plain
    // remainder would favour small results. For 1000000 the limit is 4294000000, so each result
    // has exactly 4294 draws behind it. The range must not be zero.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % range;
    std::uint32_t draw = limit;
    while (draw >= limit) {
        if (getrandom(&draw, sizeof draw, 0) != static_cast<ssize_t>(sizeof draw)) draw = limit;
    }
    return draw % range;
}

}  // namespace platform::services::migration
