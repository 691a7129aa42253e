#pragma once
// The migration framework's stand-in on the bus, for pairing with a personal
// computer of another operating system and for serving this computer as the
// source of a migration to another computer. Same service, object and
// interface as MigrationBusNames.h; events reach only the connection that
// started the pairing or the server, as "migrationEvent:" calls whose
// "Event" is one of the names below.
//
// Pairing:
//   startPairing                -> b  a pairing starts for the caller (an earlier one of it ends)
//   stopPairing                 -> b  the caller's pairing ends; nothing more is sent
// Events: "PairingStarted" {"Code": "ddd ddd"}, "PairingInProgress",
//         "PairingCompleted" {"System": the paired source's identifier},
//         "PairingFailed" {"ErrorCode", "Description"}.
//
// Serving:
//   sourceServiceRecord         -> v  {"Valid": b, "UnableToStartReason": n}: whether a
//                                     valid service record can be published, and if not why
//   startServing                -> v  the server's state (below); events follow
//   stopServing                 -> b
//   acceptTrustedPasscode       -> b
//   rejectTrustedPasscode       -> b
// The server's state, also the "SourceState" event: {"Serving": b, "Paired": b,
// "SharedSecret": b, "UnableToStartReason": n, "Passcode": n (only while one is shown)}.

namespace platform::migration {

inline constexpr const char* kStartPairingMember = "startPairing";
inline constexpr const char* kStopPairingMember = "stopPairing";

inline constexpr const char* kEventPairingStarted = "PairingStarted";
inline constexpr const char* kEventPairingInProgress = "PairingInProgress";
inline constexpr const char* kEventPairingCompleted = "PairingCompleted";
inline constexpr const char* kEventPairingFailed = "PairingFailed";

inline constexpr const char* kSourceServiceRecordMember = "sourceServiceRecord";
inline constexpr const char* kStartServingMember = "startServing";
inline constexpr const char* kStopServingMember = "stopServing";
inline constexpr const char* kAcceptTrustedPasscodeMember = "acceptTrustedPasscode";
inline constexpr const char* kRejectTrustedPasscodeMember = "rejectTrustedPasscode";

inline constexpr const char* kEventSourceState = "SourceState";

// The error domain of a failed pairing; its codes are the framework's (0 is a
// pairing that cannot go on, also a silent or lost framework).
inline constexpr const char* kPairingErrorDomain = "corvane.platform.migration.pairing";

}  // namespace platform::migration
