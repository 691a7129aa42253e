#pragma once
// The flow engine's switches for testers, honoured only on builds with
// internal content for "corvane.Arvenel"; on any other build none is read:
//
//   "FirstFlowItemDelay"          debug value: seconds to hold the first-item check
//   "HXDebugWelcome"              user default: go straight to the closing welcome
//                                 screen, waiting that many seconds before leaving
//   "-HXDebugWelcome"             bare launch argument: the same without a wait
//   "HXDebugFirstPaneIdentifier"  user default, deprecated: first pane by legacy identifier
//   "HXDebugFirstFlowItem"        user default: first pane by kind, without any check
//   "HXTestFirstFlowItem"         user default: the first-item search starts at that kind
//
// User defaults are read from the program's preferences ("corvane.Arvenel"),
// which also take launch arguments of the form "-Key value"; the bare
// argument is looked for among the process's launch arguments as the
// preferences keep them. Everything is read afresh at every question; any
// thread may ask.

#include "flow/engine/HXFlowItemKind.h"

#include <cstdint>
#include <optional>
#include <string>

class HXFlowDebugSwitches {
public:
    // What the first-item search takes from the user defaults.
    struct FirstItemDefaults {
        std::optional<HXFlowItemKind> firstPaneOverride;
        bool usingDeprecatedFirstPaneIdentifier = false;
        std::optional<HXFlowItemKind> startKind;
    };

    static constexpr const char* kProgramIdentifier = "corvane.Arvenel";

    bool isInternalBuild() const;

    // Seconds to hold the first-item check (the debug value, at least 1), or nothing.
    std::optional<std::uint32_t> firstFlowItemDelay() const;

    // Seconds to wait before leaving when the run goes straight to the welcome
    // screen (0 for the bare launch argument), or nothing; logs what it found.
    std::optional<std::uint32_t> welcomeDebugDelay() const;

    // The first-pane defaults, the first that is set winning; logs as the
    // first-item search does, including the deprecation message.
    FirstItemDefaults firstItemDefaults() const;

    static std::string deprecationMessage();
    // The deprecation message on standard output and as a fault.
    void printDeprecationMessage() const;
};
