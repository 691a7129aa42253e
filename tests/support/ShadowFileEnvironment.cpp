// The services keep their users' password verifiers in their root-only file.
// A test process that runs the services' code, or fakes that stand in for
// them, links this so that it does the same.
#include "platform/services/directory/ShadowFile.h"

#include <gtest/gtest.h>

namespace {

class ShadowFileEnvironment : public ::testing::Environment {
public:
    void SetUp() override { platform::services::ShadowFile::install(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ShadowFileEnvironment);

}  // namespace
