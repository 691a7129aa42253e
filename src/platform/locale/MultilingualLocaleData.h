#pragma once
// The locale service's multilingual facts of a locale, from a resource of
// ours ("intl/MultilingualLocales.plist" under the resource root): the
// default languages proposed for it, whether it needs multilingual setup,
// and whether its attached keyboards need a choice of input source.
//
// The resource is a dictionary by locale identifier ("en_IN") of
// {"Languages": [BCP 47 identifiers], "Multilingual": bool,
//  "InputSelection": bool}; a locale without an entry proposes its own
// language with its region and needs neither. Read once per process.

#include <string>
#include <vector>

namespace platform::locale {

class MultilingualLocaleData {
public:
    static std::vector<std::string> defaultLanguagesForMultilingualSetup(const std::string& localeIdentifier);
    static bool requiresMultilingualSetup(const std::string& localeIdentifier);
    static bool requiresInputSourceSelection(const std::string& localeIdentifier);
};

}  // namespace platform::locale
