#pragma once
// A universally unique identifier: 16 bytes, shown as 36 characters of
// hexadecimal digits in groups of 8-4-4-4-12 separated by hyphens.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier, all zeros.
    UUID() = default;
    explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier from the system's secure random source.
    static UUID random();
    // The canonical text, in either case; anything else answers nothing.
    static std::optional<UUID> fromString(std::string_view text);

    const Bytes& bytes() const { return bytes_; }
    bool isNil() const { return *this == UUID(); }

    // Upper-case hexadecimal, the form in which the program shows identifiers.
    std::string string() const;
    std::string lowercaseString() const;

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    Bytes bytes_{};
};

}  // namespace platform

template <>
struct std::hash<platform::UUID> {
    std::size_t operator()(const platform::UUID& uuid) const noexcept;
};
