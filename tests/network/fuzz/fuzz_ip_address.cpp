// Feeds arbitrary text to the address parser in every format and checks what
// must hold whatever the text: an accepted address's normalised text is ASCII
// parses again, and settles after one more pass, and address lists never crash.

#include "network/IPAddress.h"
#include "network/IPParser.h"
#include "network/SubnetMask.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::uint32_t format = 0; format < 8; ++format) {
        const network::IPParser parser(text, format);
        if (parser.error() < 0 || parser.error() > 7) std::abort();
        if (parser.error() != 0) continue;
        for (char c : parser.addressString()) {
            if (static_cast<unsigned char>(c) >= 0x80) std::abort();
        }
        // The normalised text is an address again; normalising it once more
        // changes nothing (a "::" before a prefix gains its "0" only then).
        const network::IPParser again(parser.addressString(), format);
        if (again.error() != 0) std::abort();
        const network::IPParser third(again.addressString(), format);
        if (third.error() != 0 || third.addressString() != again.addressString()) std::abort();
        if (auto address = network::IPAddress::ipAddressWithAddressString(text, format)) {
            (void)address->addressStringWithMask();
            (void)address->v6addressString();
        }
    }
    (void)network::IPAddress::validateIPAddressArray(text, network::kIPFormatAll);
    (void)network::IPAddress::ipArrayWithDottedDecimalString(text);
    if (auto mask = network::SubnetMask::subnetMaskWithDottedDecimalString(text)) (void)mask->numberOfMaskBits();
    return 0;
}
