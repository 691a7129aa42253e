// One QApplication for the whole test program, on the offscreen platform
// with two screens.

#include "OffscreenQt.h"

namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(
    new qt_testing::OffscreenQtEnvironment("platform_ui_qt_tests", {qt_testing::kMainScreen, qt_testing::kSideScreen}));

}  // namespace
