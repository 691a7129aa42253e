// Replies of the protection method over arbitrary bytes, through the command
// path: a service in the device registry answers every call with the input,
// and the security-state query and the generic command read it.

#include "CorvaneKeyStore_libs/ZormProtection.h"
#include "EchoService.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::echo(data, size);

    uint8_t provisioned = 0xaa;
    uint8_t initialized = 0xbb;
    const uint32_t result = zorm_fv_quarn_status(nullptr, &provisioned, &initialized);
    if (result != 0 && (provisioned != 0xaa || initialized != 0xbb)) std::abort();
    if (result == 0 && provisioned > 1) std::abort();

    std::vector<uint8_t> out(16, 0x5c);
    zorm_data item = {out.data(), out.size()};
    if (zorm_fv_prot_cmd_3(nullptr, nullptr, nullptr, &item) == 0 && item.length > out.size()) std::abort();
    return 0;
}
