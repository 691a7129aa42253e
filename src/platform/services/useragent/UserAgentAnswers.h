#pragma once
// What the stand-in agent's file under the root scripts, read afresh on every
// call: var/lib/arvenel/services/corvane.hxuseragent.plist (the keys are
// documented in UserAgentService.h). The agent only reads it; a file that is
// missing or damaged scripts nothing.
//
// A scripted reply is the array of the reply's values in order (a reply of
// one value may be given as that value alone), or {"Sequence": [reply, ...]}:
// successive calls take successive replies and the last one repeats. Values
// are converted to the reply's wire types; a reply that does not fit them is
// refused (the caller gets the operation's default, and one log line).

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Argument.h"
#include "platform/ipc/InterfaceDescription.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services::useragent {

class UserAgentAnswers {
public:
    static std::filesystem::path path();

    // The scripted reply of an operation, converted to its reply types;
    // nothing when the file scripts none or it does not fit (`misfit` is then
    // set). Each call moves a sequence on.
    std::optional<ipc::Arguments> scriptedReply(const ipc::MemberDescription& member, bool* misfit = nullptr);
    // Whether the operation is listed under "Fail" (answered with an error).
    bool isScriptedToFail(std::string_view selector) const;
    // Whether the operation is listed under "Hold" (received, never answered).
    bool isScriptedToHold(std::string_view selector) const;
    // How long the operation's answer waits, from "Delay": {selector: seconds};
    // nothing for no wait (unlisted, not a positive number of seconds). At
    // most kLongestDelay, so a scripted wait always ends.
    std::optional<Duration> scriptedDelay(std::string_view selector) const;
    static constexpr Duration kLongestDelay = std::chrono::minutes(5);
    // A top-level entry of the file.
    std::optional<Value> value(std::string_view key) const;

    // One reply value converted to a wire type; nothing when it does not fit.
    static std::optional<ipc::Argument> argumentOfType(const Value& value, ipc::WireType type);
    // A reply given as values converted to its types.
    static std::optional<ipc::Arguments> repliesOfTypes(const Value& reply, const std::vector<ipc::WireType>& types);

private:
    // The whole file (an empty dictionary when it is missing or damaged),
    // read once and again only when it changes on disk.
    static std::shared_ptr<const Value> read();
    static bool lists(std::string_view key, std::string_view selector);

    std::mutex mutex_;
    std::map<std::string, std::size_t, std::less<>> sequencePositions_;
};

}  // namespace platform::services::useragent
