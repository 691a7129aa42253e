#pragma once
// The version tests of the eligibility rules: whether a pane last seen in one
// product version is to be offered again, whether the user upgraded to a new
// major version, and whether an update crossed the yearly ".4" release.
//
// Versions are dotted decimal texts ("15.0", "15.0.1"). Their components are
// compared as whole numbers, in order, so 10.15.10 is newer than 10.15.2; a
// component that is not a number counts as 0. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HXPerUserState;

// The components of a dotted version as whole numbers; empty for nothing.
std::vector<long> HXVersionComponents(const std::optional<std::string>& version);

// YES when the version in which the user last saw a pane is older than
// `checkVersion`. Nothing, or fewer than two components, is older than any
// check version. A last-seen version of two components is compared on major
// and minor only. `checkVersion` is a constant of the program and must have
// exactly three components; anything else throws std::invalid_argument.
bool HXTargetUserShouldForceUpsellBasedOnVersion(const std::optional<std::string>& lastSeenVersion,
                                                 std::string_view checkVersion);

// YES when the running system's major version is greater than that of the
// previous system version of the current per-user record (a missing one
// counts as "0.0"). Logs both.
bool HXTargetUpgradedToMajorOS();
// The same against the previous system version of `record`.
bool HXTargetUpgradedToMajorOS(const HXPerUserState& record);

// YES when a release N.4 (N a whole number) lies after `previous` and not
// after `current`, comparing (major, minor) pairs: 15.3 -> 15.4 and
// 15.6 -> 26.0 cross one, 15.4 -> 15.10 does not. Both must have at least
// two components.
bool HXVersionsCrossDotFourRelease(const std::vector<long>& previous, const std::vector<long>& current);
