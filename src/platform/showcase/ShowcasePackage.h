#pragma once
// The tour's package: one XML property list, read as data only.
//
//   Pages   array of dictionaries, in order:
//     Identifier  text, unique in the package
//     Title       text (a cover page); absent for a feature page
//     Body        text
//     Duration    seconds the page is shown (optional, 5)
//     ImageName   the picture's file name: one plain name, no folder
//     Image       the picture, PNG data
//
// Unpacking writes only the pictures, each under its plain name inside the
// given folder; a name that is absolute, has a folder part or is "." or ".."
// refuses the whole package, as does a picture that is not PNG. Any thread.

#include "platform/foundation/Error.h"
#include "platform/showcase/ShowcaseContext.h"

#include <filesystem>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::showcase {

class ShowcasePackage {
public:
    // The pages of `bytes` with their pictures written into `folder` (which
    // must exist), or a kBadPackage / kStorageFailed error.
    static std::variant<std::vector<ShowcaseContext>, Error> unpack(std::string_view bytes,
                                                                    const std::filesystem::path& folder);

    // Whether a picture's file name stays inside the folder it is unpacked into.
    static bool isPlainFileName(std::string_view name);
};

}  // namespace platform::showcase
