/*
 * Checks the store of firmware variables, which keeps each variable as a file of the same name
 * under /var/lib/arvenel/firmware. The tests go through setValue, value and remove, and look at
 * the files through a temporary root to see what really reached the disk. Names that could leave
 * the folder, and links inside it, have to be refused without touching anything else.
 */
#include "platform/firmware/FirmwareVariables.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::FirmwareVariables;

class FirmwareVariablesTest : public ::testing::Test {
protected:
    testing_support::TempRoot root;
};

TEST_F(FirmwareVariablesTest, SetReadOverwriteAndDelete) {
    EXPECT_FALSE(FirmwareVariables::value("skip-language-setup").has_value());

    ASSERT_TRUE(FirmwareVariables::setValue("skip-language-setup", "true"));
    // Reads the file directly, which fixes its place and shows that the value is stored without a
    // line end or any wrapping.
    EXPECT_EQ(root.read("/var/lib/arvenel/firmware/skip-language-setup"), "true");
    EXPECT_EQ(FirmwareVariables::value("skip-language-setup"), "true");

    ASSERT_TRUE(FirmwareVariables::setValue("skip-language-setup", "false"));
    EXPECT_EQ(FirmwareVariables::value("skip-language-setup"), "false");

    EXPECT_TRUE(FirmwareVariables::remove("skip-language-setup"));
    EXPECT_FALSE(FirmwareVariables::value("skip-language-setup").has_value());
    EXPECT_TRUE(FirmwareVariables::remove("skip-language-setup")) << "deleting an absent variable is not a failure";
}

TEST_F(FirmwareVariablesTest, FileContentIsTheValue) {
    // The length is given because the value holds a NUL: the six bytes are e, n, colon, 0, NUL and
    // x. Built from the literal alone, the string would end after four.
    root.write("/var/lib/arvenel/firmware/prior-lang-kbd", std::string("en:0\0x", 6));
    EXPECT_EQ(FirmwareVariables::value("prior-lang-kbd"), std::string("en:0\0x", 6));
    EXPECT_TRUE(FirmwareVariables::setValue("empty", ""));
    // An empty value is still a value and must differ from the missing optional of an absent
    // variable.
    EXPECT_EQ(FirmwareVariables::value("empty"), "");
}

TEST_F(FirmwareVariablesTest, InvalidNamesNeverReachTheFileSystem) {
    // Two real files wait where "../secret" and "sub/x" would lead. A name check that let those
    // through would find something to read, overwrite or delete.
    root.write("/var/lib/arvenel/secret", "outside");
    root.write("/var/lib/arvenel/firmware/sub/x", "inside a folder");
    // "a..b" is refused although it stays in the folder. The last name has an explicit length so
    // that its NUL is kept.
    const std::string names[] = {"", ".", "..", "../secret", "sub/x", "/etc/passwd", "a..b", std::string("a\0b", 3)};
    for (const auto& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_FALSE(FirmwareVariables::isValidName(name));
        EXPECT_FALSE(FirmwareVariables::value(name).has_value());
        platform::Error error;
        EXPECT_FALSE(FirmwareVariables::setValue(name, "overwritten", &error));
        EXPECT_EQ(error.domain, FirmwareVariables::kErrorDomain);
        EXPECT_EQ(error.code, FirmwareVariables::kInvalidName);
        EXPECT_FALSE(FirmwareVariables::remove(name));
    }
    // The contents are compared after the whole loop, so they cover both the refused writes and
    // the refused removals.
    EXPECT_EQ(root.read("/var/lib/arvenel/secret"), "outside");
    EXPECT_EQ(root.read("/var/lib/arvenel/firmware/sub/x"), "inside a folder");
}

TEST_F(FirmwareVariablesTest, ALinkPlantedAsAVariableIsNeitherReadNorWrittenThrough) {
    // The link has a valid name, so the name check cannot stop it; the refusal has to come from
    // how the file is opened.
    auto target = root.write("/etc/target", "original");
    std::filesystem::create_directories(root / "/var/lib/arvenel/firmware");
    std::filesystem::create_symlink(target, root / "/var/lib/arvenel/firmware/skip-language-setup");

    EXPECT_FALSE(FirmwareVariables::value("skip-language-setup").has_value());
    EXPECT_FALSE(FirmwareVariables::setValue("skip-language-setup", "true"));
    EXPECT_EQ(root.read("/etc/target"), "original");
}

}  // namespace
