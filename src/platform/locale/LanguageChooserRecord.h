#pragma once
// The language chooser's record: what the language chooser, which runs
// before setup, leaves for it. A property-list dictionary at
//   /var/lib/arvenel/language-chooser/record.plist   (under the root)
// with the keys
//   "Countries"          array of two-letter country codes it guessed, in order
//   "ScreenReaderInUse"  boolean: the screen reader was on in the chooser
// A missing or unreadable file, or a key of another type, counts as absent;
// entries of "Countries" that are not text are left out.
// Read once, when made; the values do not change afterwards.

#include <optional>
#include <string>
#include <vector>

namespace platform::locale {

class LanguageChooserRecord {
public:
    static constexpr const char* kPath = "/var/lib/arvenel/language-chooser/record.plist";

    // Reads the record at kPath under the machine's root.
    LanguageChooserRecord();

    const std::optional<std::vector<std::string>>& countries() const { return countries_; }
    bool screenReaderInUse() const { return screenReaderInUse_; }

private:
    std::optional<std::vector<std::string>> countries_;
    bool screenReaderInUse_ = false;
};

}  // namespace platform::locale
