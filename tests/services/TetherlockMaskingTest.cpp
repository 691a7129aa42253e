// How the anti-theft notice masks the account it names: e-mail names, phone
// numbers formatted for a region (with a "#" extension kept), short and
// unparseable numbers.

#include "services/tetherlock/TetherlockMasking.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    const char* input;
    const char* expected;
};

TEST(TetherlockMasking, EmailNamesKeepTheirFirstAndLastCharacterBeforeTheAt) {
    const Case cases[] = {
        {"six before @", "abcdef@example.com", "a••••f@example.com"},
        {"two before @", "ab@example.com", "a•@example.com"},
        {"one before @", "a@example.com", "a@example.com"},
        {"nothing before @", "@example.com", "@example.com"},
        {"three before @", "abc@x.org", "a•c@x.org"},
        {"a second @ stays", "abcd@ex@ample", "a••d@ex@ample"},
        {"a multi-byte character is one bullet", "j\xC3\xB6rg@example.com", "j••g@example.com"},
    };
    for (const Case& c : cases) EXPECT_EQ(tetherlock::obfuscateEmailAddress(c.input), c.expected) << c.name;
}

TEST(TetherlockMasking, FormattedNumbersKeepTheirPunctuationFirstCharacterAndLastTwoDigits) {
    const Case cases[] = {
        {"international with brackets", "+1 (408) 555-0123", "+• (•••) •••-••23"},
        {"plain digits", "0123456789", "0•••••••89"},
        {"three characters", "123", "123"},
        {"four characters", "1234", "1•34"},
        // Fewer than three characters: nothing can be kept, so all is masked.
        {"two characters", "12", "••"},
        {"one character", "+", "•"},
        {"empty stays empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tetherlock::obfuscateFormattedPhoneNumber(c.input), c.expected) << c.name;
}

TEST(TetherlockMasking, NumbersAreFormattedForTheRegionBeforeMasking) {
    EXPECT_EQ(tetherlock::formattedPhoneNumber("4085550123", "us"), "+1 408-555-0123");
    EXPECT_EQ(tetherlock::formattedPhoneNumber("+44 20 7946 0958", "us"), "+44 20 7946 0958");
    // Only the part before "#" is formatted; the rest is kept as it stands.
    EXPECT_EQ(tetherlock::formattedPhoneNumber("4085550123#77", "US"), "+1 408-555-0123#77");
    EXPECT_EQ(tetherlock::formattedPhoneNumber("not a number", "us"), "");
    EXPECT_EQ(tetherlock::formattedPhoneNumber("abc#12", "us"), "");

    const Case names[] = {
        {"e-mail", "anna.k@example.com", "a••••k@example.com"},
        {"phone", "4085550123", "+• •••-•••-••23"},
        {"phone with extension", "4085550123#77", "+• •••-•••-••••#77"},
        {"three characters without @", "abc", ""},
        {"unparseable", "hello there", ""},
    };
    for (const Case& c : names) EXPECT_EQ(tetherlock::obfuscateAccountName(c.input, "us"), c.expected) << c.name;
}

}  // namespace
