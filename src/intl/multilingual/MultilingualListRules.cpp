#include "intl/multilingual/MultilingualListRules.h"

#include <algorithm>

namespace intl {
namespace {

std::string member(const platform::Value& dictionary, const char* key) {
    const platform::Dictionary* values = dictionary.dictionaryValue();
    if (!values) return {};
    auto it = values->find(key);
    const std::string* text = it == values->end() ? nullptr : it->second.stringValue();
    return text ? *text : std::string();
}

bool validRow(long row, std::size_t count) { return row >= 0 && static_cast<std::size_t>(row) < count; }

}  // namespace

std::string languageIdentifierOf(const platform::Value& dictionary) { return member(dictionary, "languageIdentifier"); }
std::string localizedLabelOf(const platform::Value& dictionary) { return member(dictionary, "localizedLabel"); }

bool languageRemoveEnabled(const platform::Array& languages, long selectedRow, const std::string& firstPreferred) {
    if (languages.size() < 2 || !validRow(selectedRow, languages.size())) return false;
    return languageIdentifierOf(languages[static_cast<std::size_t>(selectedRow)]) != firstPreferred;
}

bool languageDraggingEnabled(std::size_t count) { return count >= 3; }

bool canDragRow(long row, bool draggingEnabled) { return draggingEnabled && row > 0; }

bool moveRow(platform::Array& rows, long from, long dropRow, bool draggingEnabled) {
    const auto count = static_cast<long>(rows.size());
    if (!canDragRow(from, draggingEnabled) || from >= count || dropRow <= 0 || dropRow > count) return false;
    platform::Value moved = rows[static_cast<std::size_t>(from)];
    rows.erase(rows.begin() + from);
    const long target = dropRow > from ? dropRow - 1 : dropRow;
    rows.insert(rows.begin() + target, std::move(moved));
    return true;
}

bool dictationRemoveEnabled(std::size_t count, long selectedRow) {
    return count > 1 && validRow(selectedRow, count);
}

bool keyboardRemoveEnabled(std::size_t count, long selectedRow, bool selectedEnableCapable) {
    return count >= 2 && validRow(selectedRow, count) && selectedEnableCapable;
}

platform::Array offeredLanguages(const platform::Array& supported, const platform::Array& shown) {
    platform::Array offered;
    for (const auto& entry : supported) {
        const std::string identifier = languageIdentifierOf(entry);
        const bool present = std::any_of(shown.begin(), shown.end(), [&](const platform::Value& row) {
            return languageIdentifierOf(row) == identifier;
        });
        if (!present) offered.push_back(entry);
    }
    return offered;
}

}  // namespace intl
