#pragma once
// The window server's interface theme: light (0) or dark (1), and whether the
// system switches between them by itself. The settings are the current
// user's global preferences, the ones the per-user agent writes:
//
//   "InterfaceStyle"                        "Dark" for dark; absent for light
//   "InterfaceStyleSwitchesAutomatically"   true while the system switches
//
// The running application follows them: apply() sets Application::appearance
// (automatic switching shows light here), and every change made through this
// class applies and then posts "CorvaneInterfaceThemeChangedNotification" in
// the process's notification centre unless told not to.
//
// The process keeps the settings it last applied: every change made through
// this class records them, and InterfaceThemeWatcher announces a stored
// change only when it differs from them, so a change made here is announced
// once, not again when the watcher sees the file change.
//
// Any thread for the settings; the application's appearance is changed on the
// main queue (at once on the main thread).

namespace platform::appearance {

class InterfaceTheme {
public:
    static constexpr const char* kThemeChangedNotification = "CorvaneInterfaceThemeChangedNotification";
    static constexpr const char* kStyleKey = "InterfaceStyle";
    static constexpr const char* kSwitchesAutomaticallyKey = "InterfaceStyleSwitchesAutomatically";
    static constexpr int kLight = 0;
    static constexpr int kDark = 1;

    static int theme();
    static bool switchesAutomatically();

    // Stores the theme (false when it could not be written) and applies it.
    static bool setTheme(int theme, bool notify = true);
    static bool setSwitchesAutomatically(bool automatic, bool notify = true);

    // Makes the application's appearance that of the stored settings.
    static void apply();

    // Records the stored settings as the process's own; true when they
    // differ from those it had (a change another process made).
    static bool adoptStoredSettings();
};

}  // namespace platform::appearance
