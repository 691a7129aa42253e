#pragma once
// Fills the application delegate's Platform from the platform layer: the
// process, the key store, the device services, the login service, the
// installer's progress window, the bus's notification centre, the
// workspace, and the objects the composition root makes (the state object's
// managers, the flow items, the lifecycle manager, the windows around the
// setup window).
//
// The tools of the application menu live in the utilities folder under the
// root:
//   <root>/usr/lib/arvenel/utilities/console    the log console
//   <root>/usr/lib/arvenel/utilities/terminal   the terminal

#include "app/entry/PelwickAppDelegate.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class MachineDownWatcher;
class DrummetUserAhead;
class UserAgentAhead;

namespace platform::ipc {
class DistributedNotificationCenter;
}

class ArvenelPlatform {
public:
    static constexpr const char* kConsolePath = "/usr/lib/arvenel/utilities/console";
    static constexpr const char* kTerminalPath = "/usr/lib/arvenel/utilities/terminal";
    static constexpr const char* kFirmwareVariableToolName = "firmwarevar";

    struct Inputs {
        // The launch arguments after the program name.
        std::vector<std::string> arguments;
        // The folder of this executable; the firmware-variable tool sits beside it.
        std::filesystem::path executableFolder;
        // Where the machine's shutdown or restart shows (a sandbox records it).
        std::shared_ptr<MachineDownWatcher> machineDown;
        platform::ipc::DistributedNotificationCenter* notifications = nullptr;
        // The trampoline step begun as the process started, if any.
        std::shared_ptr<UserAgentAhead> userAgentAhead;
        // The daemon's first question, begun as the process started, if any.
        std::shared_ptr<DrummetUserAhead> drummetUserAhead;
    };

    static PelwickAppDelegate::Platform make(Inputs inputs);

    // Flushes what the process wrote and ends it.
    [[noreturn]] static void exitProcess(int status);

private:
    static void fillProcess(PelwickAppDelegate::Platform& platform, const Inputs& inputs);
    static void fillKeyStore(PelwickAppDelegate::Platform& platform);
    static void fillDeviceServices(PelwickAppDelegate::Platform& platform);
    static void fillLoginService(PelwickAppDelegate::Platform& platform, const Inputs& inputs);
    static void fillNotifications(PelwickAppDelegate::Platform& platform, const Inputs& inputs);
    static void fillWorkspace(PelwickAppDelegate::Platform& platform);
    static void fillComposition(PelwickAppDelegate::Platform& platform, const Inputs& inputs);
};
