// Replies of the key store over arbitrary bytes, through the commands that
// decode them: a service in the device registry answers every method with
// the input. An undecodable reply must never be reported as success with
// outputs left half written.

#include "CorvaneKeyStore_libs/ZormBeacon.h"
#include "CorvaneKeyStore_libs/ZormConfiguration.h"
#include "CorvaneKeyStore_libs/ZormDataCommands.h"
#include "CorvaneKeyStore_libs/ZormFvKeys.h"
#include "CorvaneKeyStore_libs/ZormPrederived.h"
#include "EchoService.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Loads the input as the service's reply, then runs the commands one after another in the same
// process, each reading that same reply. Some results are held to a rule and abort when it breaks;
// the other calls are made only so that decoding itself runs. Buffers a command hands back are
// freed here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::echo(data, size);

    uint8_t* token = nullptr;
    uint8_t state = 0;
    const uint32_t tokenResult = zorm_se_get_reset_token(1, &token, &state);
    // A failed call must leave token null, so the free below is harmless on either path.
    if (tokenResult != 0 && token) std::abort();
    std::free(token);

    zorm_device_state device;
    // The fill pattern makes an early write visible: a failed call that had already set ss would
    // no longer show 0xa5a5a5a5.
    std::memset(&device, 0xa5, sizeof device);
    if (zorm_get_device_state(1, &device) != 0 && device.ss != 0xa5a5a5a5u) std::abort();

    zorm_blob_state blob;
    uint8_t one = 0;
    const zorm_data blobItem = {&one, 1};
    zorm_fv_get_blob_state(nullptr, &blobItem, &blob);

    std::vector<uint8_t> outBytes(16, 0x5c);
    // length goes in as the capacity, 16, and is read back as the size written; a result of 17
    // would claim more than the buffer holds.
    zorm_data out = {outBytes.data(), outBytes.size()};
    std::vector<uint8_t> wordBytes(16, 0x5c);
    zorm_data_word word = {wordBytes.data(), wordBytes.size(), 0, 0};
    const uint8_t key[16] = {};
    if (zorm_fv_new_vek(nullptr, nullptr, nullptr, key, &out, &word) == 0 &&
        (out.length > outBytes.size() || word.length > wordBytes.size()))
        std::abort();

    platform::Value configuration;
    zorm_get_configuration(1, &configuration);
    zorm_prederived_params* params = nullptr;
    // This call reports success as true, the reverse of the zero status used by its neighbours.
    if (_get_prederived_configuration(1, &params)) zorm_prederived_params_free(params);

    zorm_remote_peer_state peer;
    zorm_remote_peer_get_state(1, nullptr, 0, &peer);
    zorm_keepsel_state keepsel;
    zorm_keepsel_get_state(1, &keepsel);
    uint64_t a, b, c, d;
    ZORMGetStashStats(&a, &b, &c, &d);
    uint8_t* beacon = nullptr;
    uint64_t beaconLength = 0;
    if (zorm_bak_get_beacon(0, 0, nullptr, 0, &beacon, &beaconLength, &a) == 0) std::free(beacon);
    uint8_t* sm = nullptr;
    uint64_t smLength = 0;
    if (zorm_get_internal_info_sm(&sm, &smLength) == 0) std::free(sm);
    return 0;
}
