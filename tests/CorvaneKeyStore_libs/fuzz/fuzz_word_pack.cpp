// Word-packed blocks over arbitrary bytes. The first byte picks how many items
// to read and the next ones the capacities of their destinations, each its own
// allocation so a write past one shows. Whatever unpacks packs and unpacks
// back to the same items.

#include "CorvaneKeyStore_libs/ZormPack.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t count = data[0] % 4;
    std::vector<uint64_t> capacities(3);
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    for (size_t i = 0; i < 3; ++i) {
        capacities[i] = data[1 + i] % 64;
        buffers.emplace_back(new uint8_t[capacities[i] ? capacities[i] : 1]);
    }
    const std::vector<uint8_t> packed(data + 4, data + size);
    const uint64_t before[3] = {capacities[0], capacities[1], capacities[2]};
    const int status = zorm_unpack(packed.data(), packed.size(), count,
                                   zorm_unpack_target{buffers[0].get(), &capacities[0]},
                                   zorm_unpack_target{buffers[1].get(), &capacities[1]},
                                   zorm_unpack_target{buffers[2].get(), &capacities[2]});
    for (size_t i = 0; i < 3; ++i)
        if (capacities[i] > before[i]) std::abort();
    if (status != 0 || count != 3) return 0;

    uint8_t* repacked = nullptr;
    uint32_t repackedSize = 0;
    if (zorm_pack(&repacked, &repackedSize, 3, zorm_pack_entry{buffers[0].get(), capacities[0]},
                  zorm_pack_entry{buffers[1].get(), capacities[1]},
                  zorm_pack_entry{buffers[2].get(), capacities[2]}) != 0) {
        std::abort();
    }
    // The packed copy reads back to the same items.
    std::vector<uint8_t> again[3];
    uint64_t againLengths[3];
    for (size_t i = 0; i < 3; ++i) {
        again[i].resize(capacities[i] + 1);
        againLengths[i] = again[i].size();
    }
    if (zorm_unpack(repacked, repackedSize, 3, zorm_unpack_target{again[0].data(), &againLengths[0]},
                    zorm_unpack_target{again[1].data(), &againLengths[1]},
                    zorm_unpack_target{again[2].data(), &againLengths[2]}) != 0) {
        std::abort();
    }
    for (size_t i = 0; i < 3; ++i) {
        if (againLengths[i] != capacities[i] ||
            (capacities[i] && std::memcmp(again[i].data(), buffers[i].get(), capacities[i]) != 0)) {
            std::abort();
        }
    }
    std::free(repacked);
    return 0;
}
