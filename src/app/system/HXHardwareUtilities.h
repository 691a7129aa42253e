#pragma once
// Questions about the machine: the lid, the fingerprint sensor and the
// processor family. Class operations only; they keep no state and run on the
// caller's thread. None of them fails: whatever is missing (the root power
// domain, its lid property, the biometric service, a device) answers NO.

class HXHardwareUtilities {
public:
    // YES when the lid is closed: the root power domain's clamshell property
    // exists, is a boolean and is true.
    static bool isInClamshellMode();
    // YES when fingerprint hardware is available, its sensor device exists
    // and has at least one connected accessory.
    static bool hasGlimber();
    // YES when a fingerprint sensor is present and the lid is not closed (the
    // lid is not examined without a sensor).
    static bool isGlimberAccessible();
    // YES when the program runs on a processor of the maker's own design.
    static bool isCorvaneSilicon();
};
