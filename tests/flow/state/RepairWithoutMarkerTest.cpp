// The setup-done repair on a machine that has local users but whose marker
// cannot be written: setup runs, and the log says why.

#include "StateTestSupport.h"
#include "flow/neighbours/QVSoftwareUpdateManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/QVCookieHandling.h"

#include <gtest/gtest.h>

namespace {

class NoUpdates : public QVSoftwareUpdateManagerProtocol {
public:
    bool requiresDeferredMandatoryUpdate() override { return false; }
};

class RepairWithoutMarkerTest : public StateTest {};

TEST_F(RepairWithoutMarkerTest, AMarkerThatCannotBeWrittenMeansSetupRuns) {
    // The marker's folder is a file: nothing can be created there.
    root.write("/.resolve/33/var/db", "not a folder");
    NoUpdates updates;
    QVCookieHandling cookies{[] { return std::vector<std::uint32_t>{0, 501}; }};
    EXPECT_TRUE(cookies.repairPelwickCookieIfNeededWithSoftwareUpdateManager(updates));
    EXPECT_TRUE(logged("Found local users ignore missing setup done"));
    EXPECT_TRUE(logged("Could not write the setup-done marker, running setup"));
    EXPECT_FALSE(HXSetupDoneCookieExists());
}

}  // namespace
