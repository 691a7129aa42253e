// One QApplication for the whole test program, on the offscreen platform
// with two screens from its configuration file.

#include "platform/dispatch/RunLoop.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        platform::RunLoop::main();
        // One file per process: CTest runs the tests of this program in parallel,
        // and a file another process is rewriting reads as garbage.
        const std::string config =
            std::string(ARVENEL_BINARY_DIR) + "/platform_ui_qt_tests_screens." + std::to_string(getpid()) + ".json";
        config_ = config;
        std::ofstream(config) << R"({"screens": [
            {"name": "Main", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "Side", "x": 1920, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        std::remove(config_.c_str());
    }

private:
    std::string config_;
    int argc_ = 1;
    char name_[16] = "ui_qt_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
