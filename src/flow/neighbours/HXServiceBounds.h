#pragma once
// How long the program waits on the system-administration daemon and the
// per-user agent. Every operation of their clients has a bound from its
// operation table (kHXDefaultOperationTimeout, or a longer one the table
// names for an operation that does long work) and replies its failure
// default once the bound has passed. A wait of the program on such a reply
// allows kHXReplyGrace beyond the operation's bound and then gives up by
// itself, so that a client that never answers cannot hold setup either.

#include <chrono>

// The bound of an operation whose table names none.
inline constexpr std::chrono::seconds kHXDefaultOperationTimeout{120};
// The trampoline's step that binds the connection to the user's agent
// (starting the agent comes within it).
inline constexpr std::chrono::seconds kHXTrampolineStepTimeout = kHXDefaultOperationTimeout;
inline constexpr std::chrono::seconds kHXReplyGrace{10};
// A program's wait on one reply of an operation with the default bound.
inline constexpr std::chrono::seconds kHXReplyWait = kHXDefaultOperationTimeout + kHXReplyGrace;
