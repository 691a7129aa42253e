#pragma once
// Base64 (the standard alphabet with padding), as XML property lists carry
// data.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::base64 {

// The encoding of `bytes` on one line.
std::string encode(const Data& bytes);

// Appends the encoding of `bytes` to `out`, in lines of at most `lineLength`
// characters (rounded down to a multiple of 4; under 4 for one line), each line begun with `linePrefix`
// and ended with a newline.
void encodeLines(const Data& bytes, std::string& out, std::size_t lineLength, std::string_view linePrefix);

// Decodes `text`, skipping white space (line breaks and indentation). Answers
// nothing for any other character outside the alphabet, a length that is not a
// whole number of 4-character groups, or padding anywhere but at the end.
std::optional<Data> decode(std::string_view text);

}  // namespace platform::base64
