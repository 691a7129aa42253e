#pragma once
// The quarantine folder where a migration puts the applications that cannot
// run on this computer, and the data file it leaves there naming them.
//
// Where: "<root of a system>/<quarantineRelativePath()>/<dataFileName()>",
// with the system's root "/data" and each user's home as roots.
// What: an XML property list, an array of dictionaries, one per application,
// with kApplicationNameKey and kBlurbKey; each value is a text, or a
// dictionary of texts by language ("en", "de", ...) that localizedText()
// turns into the person's. The file is read without following a link at its
// last component, and a file larger than a few megabytes is not read.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::migration {

class IncompatibleApplicationFolder {
public:
    static constexpr const char* kApplicationNameKey = "ApplicationName";
    static constexpr const char* kBlurbKey = "Blurb";

    // The folder of the quarantine reason "incompatible software", relative
    // to a root.
    static std::string quarantineRelativePath();
    // The data file's name inside that folder.
    static std::string dataFileName();

    // The entries of the folder's data file (a path under the process's
    // root); nothing when the folder or its file is missing or unreadable.
    // Entries that are not dictionaries are left out.
    static std::optional<std::vector<Value>> read(const std::string& folder);

    // The text for the person's preferred languages: a text as it stands; a
    // dictionary's entry for the first preferred language (or its base
    // language) found, else its "en" entry; nothing otherwise.
    static std::optional<std::string> localizedText(const Value& value);
};

}  // namespace platform::migration
