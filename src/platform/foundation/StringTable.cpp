/*
 * Finds texts by key in property-list files, one per table and language, and takes the first match
 * in order of preference. find() gets the languages from searchOrder() and each table from the
 * process-wide StringTableStore. The store guards its cache, the resource root and the language
 * override with one mutex. Files are read once, so a change on disk shows only after clearCache().
 */
#include "platform/foundation/StringTable.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <tuple>

#ifndef ARVENEL_RESOURCE_DIR
// A relative fallback, resolved against the working directory, for builds that do not define the
// path.
#define ARVENEL_RESOURCE_DIR "resources"
#endif

namespace platform {

namespace {

using Table = std::shared_ptr<const Dictionary>;

// The tables read so far and the process-wide lookup settings, behind one lock.
class StringTableStore {
public:
    static StringTableStore& shared() {
        static StringTableStore store;
        return store;
    }

    // The table of `name` in `language` under the current root, read on first
    // use; null when there is no such file or it is not a dictionary.
    Table table(const std::string& name, const std::string& language) {
        std::lock_guard lock(mutex_);
        const std::filesystem::path root = rootLocked();
        // The root is part of the key, so tables read under an earlier root are not mixed up with
        // those of the current one.
        auto key = std::make_tuple(root.string(), language, name);
        auto it = tables_.find(key);
        // A null result is stored too, so a missing file is not tried again at each lookup. The
        // lock is held while reading, which keeps two threads from reading the same file twice.
        if (it == tables_.end()) it = tables_.emplace(std::move(key), read(root / "strings" / language / (name + ".plist"))).first;
        return it->second;
    }

    std::filesystem::path root() {
        std::lock_guard lock(mutex_);
        return rootLocked();
    }
    void setRoot(std::filesystem::path root) {
        std::lock_guard lock(mutex_);
        root_ = std::move(root);
    }

    std::optional<std::vector<std::string>> languages() {
        std::lock_guard lock(mutex_);
        return languages_;
    }
    void setLanguages(std::vector<std::string> languages) {
        std::lock_guard lock(mutex_);
        // An empty list removes the override, and the environment decides again.
        if (languages.empty()) {
            languages_.reset();
        } else {
            languages_ = std::move(languages);
        }
    }

    void clear() {
        std::lock_guard lock(mutex_);
        // Tables already handed out stay valid, since their holders share ownership.
        tables_.clear();
    }

private:
    // The caller must hold `mutex_`; calling root() from inside the store would lock it twice. A
    // root that was set comes first, then a non-empty ARVENEL_RESOURCES, then the built-in path.
    std::filesystem::path rootLocked() const {
        if (!root_.empty()) return root_;
        const char* env = std::getenv("ARVENEL_RESOURCES");
        if (env && *env) return env;
        return ARVENEL_RESOURCE_DIR;
    }

    static Table read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return nullptr;
        std::ostringstream contents;
        contents << in.rdbuf();
        auto value = plist::parse(contents.view());
        // A file that cannot be parsed is treated like a missing one, so the search goes on to the
        // next language.
        if (!value || !value->isDictionary()) return nullptr;
        return std::make_shared<const Dictionary>(std::move(*value->dictionaryValue()));
    }

    std::mutex mutex_;
    std::filesystem::path root_;
    std::optional<std::vector<std::string>> languages_;
    std::map<std::tuple<std::string, std::string, std::string>, Table> tables_;
};

// "de_DE.UTF-8@euro" -> "de-DE"; "C" and "POSIX" name no language.
std::string languageFromLocale(std::string_view locale) {
    // find gives npos, the largest value, for an absent mark, so min picks whichever mark comes
    // first, and substr keeps everything when there is neither.
    locale = locale.substr(0, std::min(locale.find('.'), locale.find('@')));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string language(locale);
    std::replace(language.begin(), language.end(), '_', '-');
    return language;
}

std::vector<std::string> languagesFromEnvironment() {
    std::vector<std::string> languages;
    const char* list = std::getenv("LANGUAGE");
    if (list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            if (auto language = languageFromLocale(rest.substr(0, colon)); !language.empty()) {
                languages.push_back(std::move(language));
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        // A list that names no language, such as "C", falls through to the locale variables.
        if (!languages.empty()) return languages;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            if (auto language = languageFromLocale(value); !language.empty()) languages.push_back(std::move(language));
            // The first variable that is set decides, even if it names no language: LC_ALL=C with
            // LANG=de_DE gives an empty list.
            break;
        }
    }
    return languages;
}

void addOnce(std::vector<std::string>& list, std::string item) {
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

}  // namespace

StringTable::StringTable(std::string name) : name_(std::move(name)) {}

StringTable::StringTable(std::string name, std::vector<std::string> languages)
    : name_(std::move(name)), languages_(std::move(languages)) {}

// Expands each language into itself and its shorter forms and drops repeats: "de_DE" and "fr" give
// "de-DE", "de", "fr", "en". Languages given to this table take the place of the process-wide
// ones.
std::vector<std::string> StringTable::searchOrder() const {
    std::vector<std::string> order;
    for (std::string language : languages_ ? *languages_ : preferredLanguages()) {
        std::replace(language.begin(), language.end(), '_', '-');
        // "zh-Hans-CN", then "zh-Hans", then "zh".
        for (;;) {
            addOnce(order, language);
            const auto dash = language.rfind('-');
            if (dash == std::string::npos) break;
            language.resize(dash);
        }
    }
    // English is the last resort, unless it already has an earlier place in the list.
    addOnce(order, "en");
    return order;
}

std::optional<std::string> StringTable::find(std::string_view key) const {
    auto& store = StringTableStore::shared();
    for (const auto& language : searchOrder()) {
        const Table table = store.table(name_, language);
        if (!table) continue;
        auto it = table->find(key);
        if (it == table->end()) continue;
        // An entry that is not a string is passed over, and the next language gets its chance.
        if (const auto* text = it->second.stringValue()) return *text;
    }
    return std::nullopt;
}

void StringTable::preload() const {
    auto& store = StringTableStore::shared();
    // Only the caching matters here, so the tables themselves are ignored.
    for (const auto& language : searchOrder()) store.table(name_, language);
}

// The key serves as its own default, so a missing text shows up as its key.
std::string StringTable::localizedString(std::string_view key) const { return localizedString(key, key); }

std::string StringTable::localizedString(std::string_view key, std::string_view defaultValue) const {
    auto text = find(key);
    return text ? std::move(*text) : std::string(defaultValue);
}

std::filesystem::path StringTable::resourceRoot() { return StringTableStore::shared().root(); }

void StringTable::setResourceRoot(std::filesystem::path root) { StringTableStore::shared().setRoot(std::move(root)); }

std::vector<std::string> StringTable::preferredLanguages() {
    if (auto set = StringTableStore::shared().languages()) return *set;
    return languagesFromEnvironment();
}

void StringTable::setPreferredLanguages(std::vector<std::string> languages) {
    StringTableStore::shared().setLanguages(std::move(languages));
}

void StringTable::clearCache() { StringTableStore::shared().clear(); }

// Fills the marks from left to right: "%@ of %@" with "3" and "10" gives "3 of 10". Surplus
// arguments are ignored, and surplus marks stay in the text.
std::string fillPlaceholders(std::string format, const std::vector<std::string_view>& arguments) {
    std::size_t from = 0;
    for (std::string_view argument : arguments) {
        const std::size_t at = format.find("%@", from);
        if (at == std::string::npos) break;
        format.replace(at, 2, argument);
        // Continues after the inserted text, so a "%@" inside an argument is not taken for a mark.
        from = at + argument.size();
    }
    return format;
}

}  // namespace platform
