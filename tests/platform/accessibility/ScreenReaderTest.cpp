// The screen-reader stand-in's facts and the sound it plays its
// introduction with, on a manual clock.

#include "platform/accessibility/AccessibilityAnnouncer.h"
#include "platform/accessibility/ScreenReader.h"
#include "platform/accessibility/Sound.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace platform::accessibility {
namespace {

using namespace std::chrono_literals;

// The facts file is rewritten twice within the test, and each answer must follow its present
// content: missing, well-formed, then unreadable. Missing and unreadable facts both mean that no
// locale is supported.
TEST(ScreenReaderTest, ALocaleIsSupportedByItsLanguageAndMalformedFactsAreAnAbsentReader) {
    testing_support::TempRoot root;
    const char* path = "/var/lib/arvenel/services/screenreader.plist";
    EXPECT_FALSE(ScreenReader::supportsLocale("en_US")) << "no facts";

    root.write(path, plist::serialize(Value::dictionary(
                         {{"Languages", Value::array({"en", "pt"})}, {"Introduction", "relative/intro.plist"}})));
    struct Case {
        const char* locale;
        bool supported;
    };
    // The language is the part before "_", "-" or "@", and it must match a listed one in full.
    // "en@calendar=x" gives "en" and is supported, while "ent" merely begins with "en" and is not.
    // An empty locale matches nothing.
    for (const Case& c : {Case{"en_US", true}, Case{"pt-BR", true}, Case{"pt", true}, Case{"en@calendar=x", true},
                          Case{"de_DE", false}, Case{"", false}, Case{"ent", false}})
        EXPECT_EQ(ScreenReader::supportsLocale(c.locale), c.supported) << c.locale;
    EXPECT_FALSE(ScreenReader::introductionPath()) << "only an absolute path under the root is taken";
    EXPECT_FALSE(ScreenReader::loadTutorialBundle());

    root.write(path, "not a property list");
    EXPECT_FALSE(ScreenReader::supportsLocale("en_US"));
    EXPECT_FALSE(ScreenReader::isRunning());
}

// Runs each sound on a manual clock, so durations pass only when a test advances them. The clock
// and the root are members and are ready before the constructor's body installs the clock.
class SoundTest : public ::testing::Test {
protected:
    SoundTest() {
        RunLoop::main();
        Clock::install(clock);
        AccessibilityAnnouncer::shared().clear();
    }
    ~SoundTest() override {
        // Work still queued is run while the manual clock is installed; removing the clock first
        // would let it run under another one.
        RunLoop::main().runUntilIdle();
        Clock::install(nullptr);
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    testing_support::TempRoot root;
};

TEST_F(SoundTest, OnlyATextWithASensibleDurationIsASound) {
    // Writes the value to the same file each time, so each check loads only its own content.
    auto sound = [&](Value value) {
        return Sound::fromFile(root.write("/sound.plist", plist::serialize(value)));
    };
    // The duration may be a whole number or a fraction, but not text: 2 passes and "2" does not.
    // Below, a missing text, a missing duration, -1 and 601 seconds are each refused as well.
    EXPECT_TRUE(sound(Value::dictionary({{"Text", "hello"}, {"Duration", 2}})));
    EXPECT_FALSE(sound(Value::dictionary({{"Text", "hello"}})));
    EXPECT_FALSE(sound(Value::dictionary({{"Duration", 2.0}})));
    EXPECT_FALSE(sound(Value::dictionary({{"Text", "hello"}, {"Duration", -1.0}})));
    EXPECT_FALSE(sound(Value::dictionary({{"Text", "hello"}, {"Duration", 601.0}})));
    EXPECT_FALSE(sound(Value::dictionary({{"Text", "hello"}, {"Duration", "2"}})));
    EXPECT_FALSE(Sound::fromFile(root / "/missing.plist"));
}

TEST_F(SoundTest, PlayingSpeaksOnceAndFinishesAfterItsDurationUnlessStopped) {
    auto sound = std::make_shared<Sound>("hello", 3s);
    int finished = 0;
    sound->setDidFinishPlaying([&] { ++finished; });
    ASSERT_TRUE(sound->play());
    EXPECT_FALSE(sound->play()) << "already playing";
    // A single announcement shows that the refused second play() did not speak again.
    EXPECT_EQ(AccessibilityAnnouncer::shared().announcements().size(), 1u);
    // The sound lasts 3 seconds: at 2999 ms it has not ended, and the one millisecond more brings
    // it to exactly 3000 and reports the end.
    RunLoop::main().runFor(2999ms);
    EXPECT_EQ(finished, 0);
    RunLoop::main().runFor(1ms);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(sound->isPlaying());

    // A finished sound can be played again. This time it is stopped at once, and although 10
    // seconds go well past its 3, the count stays at 1.
    ASSERT_TRUE(sound->play());
    sound->stop();
    RunLoop::main().runFor(10s);
    EXPECT_EQ(finished, 1) << "a stopped sound does not report an end";
}

}  // namespace
}  // namespace platform::accessibility
