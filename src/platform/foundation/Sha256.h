#pragma once
// The SHA-256 digest of some bytes, as lowercase hexadecimal: how a package
// or asset is told to be the one its description names.

#include <string>
#include <string_view>

namespace platform {

std::string sha256Hex(std::string_view bytes);

}  // namespace platform
