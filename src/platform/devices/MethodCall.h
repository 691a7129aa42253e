#pragma once
// One call of a user client's numbered method, as the service sees it: the
// input scalars and structure, and the reply it builds. The registry copies the
// reply into the caller's buffers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::devices {

struct MethodInput {
    std::span<const std::uint64_t> scalars;
    std::span<const std::uint8_t> structure;
    // Capacities the caller offered for the reply.
    std::uint32_t scalarCapacity = 0;
    std::size_t structureCapacity = 0;
};

struct MethodOutput {
    std::vector<std::uint64_t> scalars;
    std::vector<std::uint8_t> structure;
};

}  // namespace platform::devices
