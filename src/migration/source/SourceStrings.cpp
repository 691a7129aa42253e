/*
 * Looks up the picker's texts in the application's string table and fills their placeholders from
 * left to right.
 */
#include "migration/source/SourceStrings.h"

#include "app/panes/PelwickStrings.h"

#include <array>

std::string SourceStrings::localized(std::string_view key) { return PelwickStrings::localized(key); }

std::string SourceStrings::formatted(std::string_view key, std::initializer_list<std::string> arguments) {
    static constexpr std::array<std::string_view, 3> kPlaceholders = {"%@", "%ld", "%lu"};
    std::string text = localized(key);
    std::size_t from = 0;
    for (const auto& argument : arguments) {
        std::size_t best = std::string::npos;
        std::size_t width = 0;
        for (auto placeholder : kPlaceholders) {
            auto at = text.find(placeholder, from);
            // npos is the largest value, so an absent placeholder can't win and the leftmost one
            // present does.
            if (at < best) {
                best = at;
                width = placeholder.size();
            }
        }
        if (best == std::string::npos) break;
        text.replace(best, width, argument);
        // Searching resumes after the inserted text, so a "%@" inside an argument isn't filled by
        // the next one.
        from = best + argument.size();
    }
    return text;
}
