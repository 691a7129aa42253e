/*
 * Runs the tests' one QApplication on Qt's offscreen platform with made-up screens. SetUp writes
 * the screens to a JSON file and names it in QT_QPA_PLATFORM before building the application,
 * since Qt picks its platform then. TearDown destroys the application, then deletes the file.
 */
#include "OffscreenQt.h"

#include "platform/dispatch/RunLoop.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace qt_testing {

void useOffscreenScreens(const std::string& path, const std::vector<OffscreenScreen>& screens) {
    std::string list;
    for (const auto& s : screens) {
        if (!list.empty()) list += ",\n";
        list += fmt::format(R"(    {{"name": "{}", "x": {}, "y": {}, "width": {}, "height": {}, )"
                            R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}})",
                            s.name, s.x, s.y, s.width, s.height);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before Qt
    // reads it.
    std::ofstream(path) << "{\"screens\": [\n" << list << "]}\n";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
}

OffscreenQtEnvironment::OffscreenQtEnvironment(std::string program, std::vector<OffscreenScreen> screens)
    : program_(std::move(program)), screens_(std::move(screens)), name_(program_.begin(), program_.end()) {
    // Append before taking data(): growth may move the buffer argv_[0] points into.
    name_.push_back('\0');
    argv_[0] = name_.data();
}

void OffscreenQtEnvironment::SetUp() {
    platform::RunLoop::main();
    // The process id keeps runs at the same time from sharing a file.
    config_ = fmt::format("{}/{}_screens.{}.json", ARVENEL_BINARY_DIR, program_, ::getpid());
    useOffscreenScreens(config_, screens_);
    app_ = std::make_unique<QApplication>(argc_, argv_);
}

void OffscreenQtEnvironment::TearDown() {
    app_.reset();
    std::remove(config_.c_str());
}

}  // namespace qt_testing
