#include "platform/proximity/QrEncodeLibrary.h"

#include "platform/foundation/LibrarySymbol.h"

#include <dlfcn.h>

namespace platform::proximity {
namespace {

// The library's name since its version 4 (its interface has not changed since).
constexpr const char* kLibraryName = "libqrencode.so.4";

const QrEncodeLibrary* load() {
    // Kept loaded for the rest of the process: codes may be drawn again.
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static QrEncodeLibrary qrencode;
    if (!lookUpLibrarySymbol(library, "QRcode_encodeString8bit", qrencode.encodeString8bit) ||
        !lookUpLibrarySymbol(library, "QRcode_free", qrencode.free))
        return nullptr;
    return &qrencode;
}

}  // namespace

const QrEncodeLibrary* QrEncodeLibrary::shared() {
    static const QrEncodeLibrary* const loaded = load();
    return loaded;
}

}  // namespace platform::proximity
