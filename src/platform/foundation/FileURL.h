#pragma once
// "file://" URLs for local paths, as the daemon's operations that take a
// file expect them.

#include <string>

namespace platform {

// "/a b/c" -> "file:///a%20b/c": every byte but the unreserved characters and
// "/" is percent-encoded.
std::string fileURLForPath(const std::string& absolutePath);

}  // namespace platform
