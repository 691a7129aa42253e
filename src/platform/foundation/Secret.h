#pragma once
// A password, key or token. It never prints its contents (formatting gives
// "<private>"), is not a Value so it cannot reach a persisted or logged
// dictionary, and wipes its bytes when it goes away.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace platform {

class Secret {
public:
    Secret() = default;
    explicit Secret(std::string_view bytes);
    Secret(const Secret& other);
    Secret(Secret&& other) noexcept;
    Secret& operator=(const Secret& other);
    Secret& operator=(Secret&& other) noexcept;
    ~Secret();

    // The only way to the bytes; callers pass them straight to the function that
    // needs them and keep no copy.
    std::string_view reveal() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }
    void clear();

    // Constant-time comparison.
    friend bool operator==(const Secret& a, const Secret& b);

private:
    std::string bytes_;
};

std::ostream& operator<<(std::ostream& os, const Secret&);

// Overwrites memory in a way the compiler may not elide.
void secureWipe(void* data, std::size_t size);

}  // namespace platform

#include <fmt/format.h>

template <>
struct fmt::formatter<platform::Secret> : fmt::formatter<std::string_view> {
    auto format(const platform::Secret&, format_context& ctx) const {
        return fmt::formatter<std::string_view>::format("<private>", ctx);
    }
};
