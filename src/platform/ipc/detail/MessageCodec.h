#pragma once
// Writes and reads the program's values in D-Bus messages (see WireType.h for
// the encoding). Internal to the messaging layer: the only header besides the
// other detail/ headers that includes sdbus-c++.

#include "platform/ipc/Argument.h"

#include <sdbus-c++/Message.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::ipc::detail {

// What a message from outside may hold before it is refused: a caller cannot
// make a service build huge or deeply nested values.
// The bus refuses (and disconnects the sender of) messages nested more than
// 64 containers deep; a Value level takes two (the variant and its array or
// dictionary), so values are kept to 16 levels both ways.
inline constexpr std::size_t kMaxValueDepth = 16;

// The largest call the services take is a documentation file or a picture
// (16 MB at most); every other value is a few dictionaries of settings.
struct DecodeLimits {
    std::size_t maxDepth = kMaxValueDepth;
    std::size_t maxStringBytes = 1u << 20;
    std::size_t maxDataBytes = 16u << 20;
    // Values (each array item, dictionary entry and scalar counts one).
    std::size_t maxElements = 1u << 16;
    // Text and data of the whole message together.
    std::size_t maxTotalBytes = 24u << 20;
};

// A message that does not hold what it should.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value that cannot be put in a message (nested too deeply, not UTF-8 text).
class EncodeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class MessageCodec {
public:
    // One "v" holding the value. Throws EncodeError for a value nested too deeply.
    static void writeValue(sdbus::Message& message, const Value& value, std::size_t depth = 0);
    static void writeArguments(sdbus::Message& message, const Arguments& arguments);

    // Reads exactly `types` (and nothing more) from the message. Throws
    // DecodeError when the message holds anything else.
    static Arguments readArguments(sdbus::Message& message, const std::vector<WireType>& types,
                                   const std::vector<std::string>& secretKeys = {},
                                   const DecodeLimits& limits = {});
    static Value readValue(sdbus::Message& message, const DecodeLimits& limits = {});
};

}  // namespace platform::ipc::detail
