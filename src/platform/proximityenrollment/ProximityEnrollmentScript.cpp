/*
 * Reads a loosely typed dictionary into a fully populated script. fromValue() starts from the
 * struct's defaults, and a field is replaced only when its key holds a usable value, so a bad
 * entry costs its own field and leaves the others intact. Nothing is reported to the caller about
 * what was ignored.
 */
#include "platform/proximityenrollment/ProximityEnrollmentScript.h"

#include <cmath>

namespace platform::proximityenrollment {
namespace {

// A number of a property list (an integer or a real), as a double.
std::optional<double> numberAt(const Value& facts, std::string_view key) {
    const Value* value = facts.find(key);
    if (!value) return std::nullopt;
    // Both number types are tried, so an integer 5 and a real 5.0 give the same result.
    if (auto real = value->realValue()) return *real;
    if (auto integer = value->integerValue()) return static_cast<double>(*integer);
    return std::nullopt;
}

// Leaves the target untouched when the key is absent or holds another type, which is how the
// defaults survive; readText() works the same way.
void readFlag(const Value& facts, std::string_view key, bool& into) {
    const Value* value = facts.find(key);
    if (value && value->boolValue()) into = *value->boolValue();
}

void readText(const Value& facts, std::string_view key, std::string& into) {
    const Value* value = facts.find(key);
    if (value && value->stringValue()) into = *value->stringValue();
}

std::optional<ui::Color> colorAt(const Value& facts, std::string_view key) {
    const Value* value = facts.find(key);
    const auto* components = value ? value->arrayValue() : nullptr;
    // The upper limit also keeps the loop below inside parts.
    if (!components || components->size() < 3 || components->size() > 4) return std::nullopt;
    // Alpha starts at 1, so [1, 0.5, 0] is opaque while [1, 0.5, 0, 0.25] gets alpha 0.25.
    double parts[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < components->size(); ++i) {
        const Value& part = (*components)[i];
        std::optional<double> number = part.realValue();
        if (!number && part.integerValue()) number = static_cast<double>(*part.integerValue());
        // One bad component drops the whole colour: [255, 0, 0] gives none, as 255 is above 1. NaN
        // needs the isfinite() test because both comparisons are false for it.
        if (!number || !std::isfinite(*number) || *number < 0 || *number > 1) return std::nullopt;
        parts[i] = *number;
    }
    return ui::Color::srgb(parts[0], parts[1], parts[2], parts[3]);
}

std::vector<ProximityEnrollmentSheet> sheetsAt(const Value& facts) {
    std::vector<ProximityEnrollmentSheet> sheets;
    const Value* value = facts.find("Sheets");
    const auto* entries = value ? value->arrayValue() : nullptr;
    if (!entries) return sheets;
    for (const Value& entry : *entries) {
        if (!entry.isDictionary()) continue;
        // An entry with just the title "A" becomes a sheet with an empty message and an "OK"
        // button.
        ProximityEnrollmentSheet sheet{"", "", "OK"};
        readText(entry, "Title", sheet.title);
        readText(entry, "Message", sheet.message);
        readText(entry, "Button", sheet.button);
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

}  // namespace

ProximityEnrollmentScript ProximityEnrollmentScript::fromValue(const Value& facts) {
    ProximityEnrollmentScript script;
    if (!facts.isDictionary()) return script;
    readFlag(facts, "MovesIntoEnrollment", script.movesIntoEnrollment);
    // Zero is accepted and means no added wait; -1, NaN or infinity leave the delay absent, so no
    // request is planned.
    if (auto seconds = numberAt(facts, "RequestAfterSeconds"); seconds && std::isfinite(*seconds) && *seconds >= 0)
        script.requestAfterSeconds = seconds;
    readText(facts, "Title", script.title);
    readText(facts, "Message", script.message);
    readFlag(facts, "ForwardNavigateItemHidden", script.forwardNavigateItemHidden);
    readFlag(facts, "BackwardNavigateItemHidden", script.backwardNavigateItemHidden);
    readFlag(facts, "LinkNavigateItemHidden", script.linkNavigateItemHidden);
    if (const Value* status = facts.find("StatusMessage"); status && status->stringValue())
        script.statusMessage = *status->stringValue();
    script.billboardBackgroundColor = colorAt(facts, "BillboardBackgroundColor");
    script.sheets = sheetsAt(facts);
    readFlag(facts, "OffersShutDown", script.offersShutDown);
    readFlag(facts, "OffersRestart", script.offersRestart);
    return script;
}

}  // namespace platform::proximityenrollment
