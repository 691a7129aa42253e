#pragma once
// Localised texts, looked up by key. Each table is one XML property list per
// language, "<resource root>/strings/<language>/<table>.plist", a dictionary
// from key to text. A lookup tries the languages in order (the preferred
// languages, each also without its region or script, then "en"); a key found
// in none answers the caller's default, or else the key itself.
//
// Tables are read once per process and kept; lookups may come from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class StringTable {
public:
    // The application's main table.
    static constexpr std::string_view kDefaultTableName = "Localizable";

    // The table `name`, in the process's preferred languages at the time of
    // each lookup.
    explicit StringTable(std::string name = std::string(kDefaultTableName));
    // The table `name`, in the given languages ("pt-BR", "de"), then English.
    StringTable(std::string name, std::vector<std::string> languages);

    const std::string& name() const { return name_; }
    // The folders tried, in order: each language, then its shorter forms, then "en".
    std::vector<std::string> searchOrder() const;

    // The text of `key`, or nothing when no language has it.
    std::optional<std::string> find(std::string_view key) const;
    // Reads the table in each language of the search order now, so that the
    // lookups that come after find it read (a program warms its main table
    // on another thread while it starts).
    void preload() const;
    // The text of `key`, or the key itself when it is missing.
    std::string localizedString(std::string_view key) const;
    // The text of `key`, or `defaultValue` (which may be empty) when it is missing.
    std::string localizedString(std::string_view key, std::string_view defaultValue) const;

    // The folder that holds "strings/": ARVENEL_RESOURCES when set, else the
    // resources of the source tree; tests point it elsewhere.
    static std::filesystem::path resourceRoot();
    static void setResourceRoot(std::filesystem::path root);

    // The process's preferred languages: those set, else LANGUAGE, LC_ALL,
    // LC_MESSAGES or LANG of the environment ("de_DE.UTF-8" reads as "de-DE").
    // Setting an empty list goes back to the environment's.
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::vector<std::string> languages);

    // Forgets the tables read so far (after resources changed on disk).
    static void clearCache();

private:
    std::string name_;
    std::optional<std::vector<std::string>> languages_;
};

// `format` with each "%@" in turn replaced by the next argument. An argument's
// own text is never searched again; placeholders beyond the arguments stay.
std::string fillPlaceholders(std::string format, const std::vector<std::string_view>& arguments);

}  // namespace platform
