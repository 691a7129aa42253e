// A test ends, and its recorder goes, as soon as it has seen the replies it
// waits for; the thread that delivered the last one may still be inside the
// block then. Nothing the block does may need the recorder.

#include "ReplyRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using daemons_testing::ReplyRecorder;

namespace {

TEST(ReplyRecorderTest, ABlockThatRunsOnAfterItsRecorderIsGoneIsHarmless) {
    std::function<void(bool, bool)> late;
    {
        ReplyRecorder recorder;
        auto block = recorder.block<bool, bool>();
        late = block;
        block(true, false);
        ASSERT_TRUE(recorder.waitFor(1));
        EXPECT_EQ(recorder.replies(), std::vector<std::string>{"YES, NO"});
    }
    // What is left of a delivery once the waiter has gone, run to its end.
    late(false, true);
}

}  // namespace
