#pragma once
// The showcase's private folder, "var/cache/arvenel/showcase" under the root
// (mode 0700): the verified package as "current/package.plist" with its
// pictures beside it, and the pictures of an override package under
// "override/". A package is taken only when its SHA-256 is the digest of the
// service facts, when it is stored and again each time it is used.
// Any thread; one caller at a time.

#include "platform/foundation/Error.h"
#include "platform/showcase/ShowcaseContext.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::showcase {

class ShowcaseAssetStore {
public:
    using Contexts = std::variant<std::vector<ShowcaseContext>, Error>;

    static std::filesystem::path folder();

    // Checks `bytes` against `digest`, then keeps them and their pictures.
    static std::optional<Error> install(std::string_view bytes, const std::string& digest);
    // The pages of the kept package, checked against `digest` first.
    static Contexts load(const std::string& digest);
    // The pages of a package file chosen on an internal build.
    static Contexts loadOverride(const std::filesystem::path& location);
    // Deletes the kept package; nothing kept is no failure.
    static std::optional<Error> remove();
};

}  // namespace platform::showcase
