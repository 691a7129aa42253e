/*
 * Gives each pane test a known English string table and puts the process-wide string settings back
 * afterwards, so that tests do not depend on installed resources or on one another. It also offers
 * a search for fault lines in the captured log.
 */
#pragma once
// A fresh root, the in-memory toolkit with a manual clock, the application's
// string table and a log capture, for the pane tests.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/log/Log.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/TempRoot.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace panestest {

class PanesTest : public ::testing::Test {
protected:
    // The old resource root is noted before the body replaces it, since the destructor needs it.
    PanesTest() : previousResources_(platform::StringTable::resourceRoot()) {
        const auto strings = root.path() / "resources" / "strings" / "en";
        std::filesystem::create_directories(strings);
        std::ofstream(strings / "Localizable.plist") << platform::plist::serialize(platform::Value::dictionary({
            {"CONTINUE_BUTTON", "Continue"},
            {"BACK_BUTTON", "Back"},
            {"BSSID_DISPLAY", "Station %@"},
        }));
        platform::StringTable::setResourceRoot(root.path() / "resources");
        platform::StringTable::setPreferredLanguages({"en"});
        // Strings looked up under the earlier root may still be cached, so the cache is cleared
        // after each switch, here and in the destructor.
        platform::StringTable::clearCache();
    }
    ~PanesTest() override {
        // Lets queued work finish while the test's strings and members still exist.
        driver.runUntilIdle();
        platform::StringTable::setResourceRoot(previousResources_);
        platform::StringTable::setPreferredLanguages({});
        platform::StringTable::clearCache();
    }

    bool loggedFault(const std::string& text) const {
        const auto texts = capture.texts();
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& line) {
            // Only the two ends are compared, because the function name and line number lie
            // between them. For "x" the line must end in ". x".
            return line.starts_with("Log fault in function: ") && line.ends_with(". " + text);
        });
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
    platform::ui::UITestDriver driver;

private:
    std::filesystem::path previousResources_;
};

}  // namespace panestest
