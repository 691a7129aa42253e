#pragma once
// The one way the program logs: ordinary lines, faults, and errors turned into
// text that may be logged.
//
// Lines go to the structured log under subsystem "corvane.pelwick", category
// "PelwickX", at the default level, as the message alone. On internal builds
// the debug value "LegacyLoggingEnabled" also copies ordinary lines (types 0
// and 1) to the legacy system log. Every caller passes its own name and line;
// they appear only in fault lines. Callers format their messages themselves
// (with fmt) and turn an error into text with safeErrorFromError() or
// HXSafeErrorString() first, so that customer builds log only an error's
// domain and code.
//
// Naming convention of the callers: a method passes "-[Class selector:]", a
// block inside it adds "_block_invoke", a free function passes its declaration
// (__PRETTY_FUNCTION__). HXLOG_AT and the other macros below add the line.
//
// Any thread may log at any time; the manager's fields never change after it
// is created, and logging takes no lock of its own.

#include "platform/foundation/Error.h"
#include "platform/log/Log.h"

#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HXLogManager {
public:
    // The ordinary line; the only type the program passes.
    static constexpr int kLogTypeDefault = 1;
    // A debug line.
    static constexpr int kLogTypeDebug = 0;

    // The one instance, created on first use, also when several threads ask at
    // once. Creating it reads the debug value "LegacyLoggingEnabled", whose
    // lookup logs through this same instance: a call from inside the creation
    // gets the instance being created (legacy copy still off) instead of
    // creating it again; other threads wait until it is complete.
    static HXLogManager& sharedManager();

    // Test only: forgets the shared instance so that the next sharedManager()
    // creates a fresh one from the current build facts and debug files.
    // References obtained earlier dangle; call it only while no other thread
    // logs.
    static void resetSharedManagerForTesting();

    bool legacyLoggingEnabled() const { return legacyLoggingEnabled_.load(); }
    bool isInternalBuild() const { return isInternalBuild_.load(); }
    // The structured-log handle; nothing when none could be made.
    const platform::log::Logger* connObj() const { return connObj_.get(); }

    // Types 0 and 1 also reach the legacy log (priority 119 and 115) when the
    // legacy switch is on; every type reaches the structured log.
    void logType(int type, const char* function, int line, std::string_view text) const;

    // A fault line: "Log fault in function: <function>, at line: <line>. <text>".
    // Never copied to the legacy log.
    void logFaultInFunction(const char* function, int line, std::string_view text) const;

    // "nil" for no error; the full description on internal builds; otherwise
    // "<Error domain: <domain>, code <code>>" only.
    std::string safeErrorFromError(const platform::Error* error) const;

    HXLogManager(const HXLogManager&) = delete;
    HXLogManager& operator=(const HXLogManager&) = delete;

private:
    HXLogManager();
    // The steps of creation that may log through the instance itself.
    void readSwitches();

    std::atomic<bool> legacyLoggingEnabled_{false};
    std::atomic<bool> isInternalBuild_{false};
    std::unique_ptr<const platform::log::Logger> connObj_;
};

// Type 1 line with the name "HXLog(_:)" and line 11.
void HXLog(std::string_view text);
// Fault line with the name "HXLogFault(_:)" and line 15.
void HXLogFault(std::string_view text);
// safeErrorFromError() of the shared manager.
std::string HXSafeErrorString(const platform::Error* error);
std::string HXSafeErrorString(const std::optional<platform::Error>& error);

// An ordinary line from the caller named `name` (see the convention above), at
// the line of the macro.
#define HXLOG_AT(name, text) \
    ::HXLogManager::sharedManager().logType(::HXLogManager::kLogTypeDefault, (name), __LINE__, (text))
// The same, formatted with fmt: HXLOGF_AT("-[Class sel:]", "Loaded {} panes", n).
#define HXLOGF_AT(name, formatText, ...) HXLOG_AT((name), ::fmt::format(formatText __VA_OPT__(, ) __VA_ARGS__))
// A fault line from the caller named `name`.
#define HXLOG_FAULT_AT(name, text) ::HXLogManager::sharedManager().logFaultInFunction((name), __LINE__, (text))
#define HXLOGF_FAULT_AT(name, formatText, ...) \
    HXLOG_FAULT_AT((name), ::fmt::format(formatText __VA_OPT__(, ) __VA_ARGS__))
