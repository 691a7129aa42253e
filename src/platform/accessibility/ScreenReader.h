#pragma once
// What setup asks of the screen reader (a stand-in): whether it speaks a
// locale, whether it is running, whether its tutorial is installed, and
// where its spoken introduction lies.
//
// Its facts come from var/lib/arvenel/services/screenreader.plist under the
// root, a dictionary (set by a machine description's services.screenreader):
//
//   "Running"       boolean: the screen reader is on now
//   "Languages"     array of language codes ("en", "fr", ...) it speaks; a
//                   locale is supported when its language is listed
//   "Tutorial"      boolean: the tutorial bundle is installed and loads
//   "Introduction"  string: the absolute path (under the root) of the spoken
//                   introduction, a sound file (see Sound)
//
// A missing or malformed file is a screen reader that is off, speaks no
// locale and has neither tutorial nor introduction. The file is read at each
// question; any thread may ask.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::accessibility {

class ScreenReaderTutorialBundle;

class ScreenReader {
public:
    static constexpr const char* kRunningKey = "Running";
    static constexpr const char* kLanguagesKey = "Languages";
    static constexpr const char* kTutorialKey = "Tutorial";
    static constexpr const char* kIntroductionKey = "Introduction";
    static std::filesystem::path machineFilePath();

    // `locale` is an identifier such as "fr_FR" or "pt-BR".
    static bool supportsLocale(const std::string& locale);
    static bool isRunning();
    // The tutorial bundle, or nothing when it is not installed.
    static std::shared_ptr<ScreenReaderTutorialBundle> loadTutorialBundle();
    // The spoken introduction's file under the root, or nothing.
    static std::optional<std::filesystem::path> introductionPath();
};

}  // namespace platform::accessibility
