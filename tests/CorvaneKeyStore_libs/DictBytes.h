#pragma once
// A parameter dictionary built with the library's own builder, as bytes.

#include "CorvaneKeyStore_libs/DerDict.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace keystore_test {

inline Bytes dictionary(const std::function<void(der_dict&)>& fill) {
    der_dict dict = {};
    fill(dict);
    std::uint8_t* der = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(der_dict_encode(&dict, &der, &length), 0);
    der_dict_free(&dict);
    Bytes out(der, der + length);
    std::free(der);
    return out;
}

}  // namespace keystore_test
