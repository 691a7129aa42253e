#pragma once
// A fresh machine root whose build carries internal content, for tests of
// output that only internal builds print.

#include "platform/foundation/PropertyList.h"
#include "support/TempRoot.h"

namespace keystore_test {

class InternalBuild {
public:
    InternalBuild() {
        root_.write("/etc/arvenel/build.plist",
                    platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
    }

private:
    testing_support::TempRoot root_;
};

}  // namespace keystore_test
