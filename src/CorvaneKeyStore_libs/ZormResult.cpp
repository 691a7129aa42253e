/*
 * Turns the library's small internal status numbers into 32-bit result codes by looking them up in
 * a fixed table.
 */
#include "CorvaneKeyStore_libs/ZormResult.h"

#include <array>

namespace {

// The position is the negated status: -17 reads entry 17, 0xe00002bd, so entries must not be
// reordered.
constexpr std::array<uint32_t, 39> kResults = {
    0x00000000, 0xe00002bc, 0xe00002e2, 0xe00002f0, 0xe007c00e, 0xe00002ce, 0xe007c006, 0xe007c007,
    0xe007c008, 0xe007c009, 0xe007c00a, 0xe00002c2, 0xe00002e6, 0xe007c00d, 0xe00002d8, 0xe007c00f,
    0xe007c010, 0xe00002bd, 0xe00002d6, 0xe007c013, 0xe007c014, 0xe007c015, 0xe007c016, 0xe007c017,
    0xe007c018, 0xe007c019, 0xe00002ca, 0xe00002d5, 0xe00002db, 0xe00002c1, 0xe007c01e, 0xe007c01f,
    0xe007c01a, 0xe007c021, 0xe007c022, 0xe007c023, 0xe007c024, 0xe007c025, 0xe007c026,
};

}  // namespace

extern "C" uint32_t zorm_status_to_result(int32_t status) {
    // Testing the range before negating keeps the index within the 39 entries; -39 passes through
    // as 0xffffffd9.
    if (status <= 0 && status >= -38) return kResults[static_cast<std::size_t>(-status)];
    return static_cast<uint32_t>(status);
}
