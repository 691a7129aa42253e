#pragma once
// Qt on its offscreen platform for tests: the screens come from a
// configuration file written per process (CTest runs the tests of one
// program in parallel, and a file another process is rewriting reads as
// garbage), and one QApplication serves the whole test program.

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace qt_testing {

struct OffscreenScreen {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The main 1920 x 1080 screen, and a 1280 x 800 screen to its right.
inline const OffscreenScreen kMainScreen{"Main", 0, 0, 1920, 1080};
inline const OffscreenScreen kSideScreen{"Side", 1920, 0, 1280, 800};

// Writes the screen file at `path` and makes the offscreen platform with it
// the one Qt starts with.
void useOffscreenScreens(const std::string& path, const std::vector<OffscreenScreen>& screens);

// One QApplication for the test program on `screens`; the screen file is
// made under the build folder, named after `program` and the process.
class OffscreenQtEnvironment : public ::testing::Environment {
public:
    OffscreenQtEnvironment(std::string program, std::vector<OffscreenScreen> screens);
    void SetUp() override;
    void TearDown() override;

private:
    std::string program_;
    std::vector<OffscreenScreen> screens_;
    std::string config_;
    int argc_ = 1;
    std::vector<char> name_;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app_;
};

}  // namespace qt_testing
