#pragma once
// What the stand-in kernel key store answers, read from its state file
// "/var/lib/arvenel/keystore/state.plist" under the root. No file means the
// service is missing. The file is an XML property list holding a dictionary;
// every key is optional:
//
//   OpenResult          integer  result of opening a user client (0: opens)
//   UserClientResult    integer  result of the user-client open, method 0
//   OwnerExists         boolean  whether a disk-encryption owner exists (true)
//   SecurityStateResult integer  result of the security-state query; 0 answers
//                                the record below, 3758097126 (0xE00002E6)
//                                says the mode is unsupported
//   Provisioned         boolean  the record's provisioned word (true)
//   Initialized         integer  the record's initialized byte, 0 to 255, or a
//                                boolean (1)
//   TestService         boolean  whether the test service "CorvaneKeyStoreTest"
//                                is present beside the store (true)
//   EnhancedTessel      boolean  whether the device tree's file-systems entry
//                                ("DeviceTree:/filesystems") has the property
//                                "e-tessel" (false)
//   BootArguments       string   the kernel boot arguments ("kern.bootargs",
//                                empty)
//
// The data-protection class of a file is not kept here but beside the file:
// its extended attribute "user.arvenel.protection-class" holds the class as
// decimal text; a file without it is of class 0.
//
// Recipes: good state {} or {Provisioned true, Initialized 1}; bad state
// {Provisioned true, Initialized 0}; unsupported mode {SecurityStateResult
// 3758097126}; service missing: no file. Results are 32-bit unsigned numbers.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::keystore {

struct KeyStoreState {
    std::uint32_t openResult = 0;
    std::uint32_t userClientResult = 0;
    bool ownerExists = true;
    std::uint32_t securityStateResult = 0;
    bool provisioned = true;
    std::uint8_t initialized = 1;
    bool testService = true;
    bool enhancedTessel = false;
    std::string bootArguments;

    // Nothing when the value is not a dictionary or a key holds a value of the
    // wrong type or range; `error` says which.
    static std::optional<KeyStoreState> fromValue(const Value& value, std::string* error);
    // Nothing when the file is absent (`error` left empty) or not valid.
    static std::optional<KeyStoreState> load(const std::filesystem::path& file, std::string* error);
};

}  // namespace platform::keystore
