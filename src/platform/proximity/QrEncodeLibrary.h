#pragma once
// libqrencode, loaded when the first verification code is drawn rather than
// when the program starts: a pairing code is drawn long after the first
// window, if at all, and every shared library linked in is mapped and bound
// before main. Only the two functions the presenter uses are looked up.
// Any thread may call.

#include <qrencode.h>

namespace platform::proximity {

struct QrEncodeLibrary {
    decltype(&QRcode_encodeString8bit) encodeString8bit = nullptr;
    decltype(&QRcode_free) free = nullptr;

    // The library, loaded by the first call; null when it cannot be loaded
    // or lacks one of the functions.
    static const QrEncodeLibrary* shared();
};

}  // namespace platform::proximity
