/*
 * Turns the entries of one property list into typed replies, failures, holds and delays, looked up
 * by selector. Each query takes its own snapshot through read(). scriptedReply() picks the entry,
 * steps through a "Sequence" and hands the result to repliesOfTypes(), which checks the count and
 * passes each value to argumentOfType(). An object's own state is its position in each sequence,
 * guarded by the mutex; the file cache is shared by all objects.
 */
#include "platform/services/useragent/UserAgentAnswers.h"

#include "platform/dispatch/Seconds.h"
#include "platform/fs/CachedPropertyListFile.h"
#include "platform/fs/Root.h"

#include <algorithm>
#include <limits>

namespace platform::services::useragent {

using ipc::Argument;
using ipc::Arguments;
using ipc::WireType;

std::filesystem::path UserAgentAnswers::path() {
    return fs::underRoot("/var/lib/arvenel/services/corvane.hxuseragent.plist");
}

// Callers hold the returned pointer in a local while they use what find() gave them, since those
// pointers lead into the snapshot it keeps alive.
std::shared_ptr<const Value> UserAgentAnswers::read() {
    static fs::CachedPropertyListFile file({false, Value::Type::Dictionary});
    static const auto empty = std::make_shared<const Value>(Dictionary{});
    auto contents = file.read(path());
    return contents.value ? contents.value : empty;
}

std::optional<Value> UserAgentAnswers::value(std::string_view key) const {
    auto answers = read();
    const Value* found = answers->find(key);
    if (!found)
        return std::nullopt;
    // A copy, because the snapshot may go away when this function returns.
    return *found;
}

bool UserAgentAnswers::lists(std::string_view key, std::string_view selector) {
    auto answers = read();
    const Value* list = answers->find(key);
    if (!list || !list->arrayValue())
        return false;
    for (const Value& entry : *list->arrayValue()) {
        if (entry.stringValue() && *entry.stringValue() == selector)
            return true;
    }
    return false;
}

bool UserAgentAnswers::isScriptedToFail(std::string_view selector) const { return lists("Fail", selector); }

bool UserAgentAnswers::isScriptedToHold(std::string_view selector) const { return lists("Hold", selector); }

std::optional<Duration> UserAgentAnswers::scriptedDelay(std::string_view selector) const {
    auto answers = read();
    const Value* delays = answers->find("Delay");
    const Value* entry = delays && delays->dictionaryValue() ? delays->find(selector) : nullptr;
    if (!entry || !entry->isNumber())
        return std::nullopt;
    const double seconds = entry->realValue().value_or(0);
    // Not a number fails this test too.
    if (!(seconds > 0))
        return std::nullopt;
    // A scripted 400 is cut to 300 seconds and 0.5 stays as it is. The cut comes before the
    // conversion, so a huge number never reaches it.
    const double longest = std::chrono::duration<double>(kLongestDelay).count();
    return durationFromSeconds(std::min(seconds, longest));
}

std::optional<Argument> UserAgentAnswers::argumentOfType(const Value& value, WireType type) {
    switch (type) {
    case WireType::Bool:
        if (value.isBool())
            return Argument(*value.boolValue());
        return std::nullopt;
    case WireType::Int64:
        // The alternative is chosen by index, so the numbers of WireType must follow the order of
        // Argument's alternatives.
        if (value.isInteger())
            return Argument(std::in_place_index<static_cast<std::size_t>(WireType::Int64)>, *value.integerValue());
        return std::nullopt;
    case WireType::UInt64:
        // A negative number is refused; the cast would turn -1 into the largest unsigned value.
        if (value.isInteger() && *value.integerValue() >= 0)
            return Argument(std::in_place_index<static_cast<std::size_t>(WireType::UInt64)>,
                            static_cast<std::uint64_t>(*value.integerValue()));
        return std::nullopt;
    case WireType::Int32:
    case WireType::UInt32:
        return std::nullopt;  // no operation of the agent replies these
    case WireType::Double:
        if (auto real = value.realValue(); real && (value.isReal() || value.isInteger()))
            return Argument(*real);
        return std::nullopt;
    case WireType::Object:
        return Argument(value);
    case WireType::Error: {
        if (value.isNull())
            return Argument(std::optional<Error>());
        const Value* domain = value.find("Domain");
        const Value* code = value.find("Code");
        if (!value.isDictionary() || !domain || !domain->stringValue() || domain->stringValue()->empty())
            return std::nullopt;
        // Only a non-empty "Domain" is required: {"Domain": "Test"} becomes the error Test with
        // code 0. A "UserInfo" that is not a dictionary is dropped without refusing the reply.
        const Value* info = value.find("UserInfo");
        return Argument(std::optional<Error>(Error(*domain->stringValue(), code ? code->integerValue().value_or(0) : 0,
                                                   info && info->isDictionary() ? *info : Value())));
    }
    case WireType::SecretString:
        // Secrets are never scripted in a file: only "no secret" fits.
        if (value.isNull())
            return Argument(std::optional<Secret>());
        return std::nullopt;
    case WireType::SecretDictionary:
    case WireType::SecretDictionaryArray:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Arguments> UserAgentAnswers::repliesOfTypes(const Value& reply, const std::vector<WireType>& types) {
    Array values;
    if (types.size() == 1 && types[0] == WireType::Object)
        values = {reply};  // a one-object reply is the value itself (an array is an object too)
    else if (const Array* array = reply.arrayValue())
        values = *array;
    else
        values = {reply};
    // For a single Bool both true and [true] fit, while [true, false] is refused here.
    if (values.size() != types.size())
        return std::nullopt;
    Arguments arguments;
    for (std::size_t i = 0; i < types.size(); ++i) {
        auto argument = argumentOfType(values[i], types[i]);
        if (!argument)
            return std::nullopt;
        arguments.push_back(std::move(*argument));
    }
    return arguments;
}

std::optional<Arguments> UserAgentAnswers::scriptedReply(const ipc::MemberDescription& member, bool* misfit) {
    if (misfit)
        *misfit = false;
    auto answers = read();
    const Value* replies = answers->find("Replies");
    if (!replies)
        return std::nullopt;
    const Value* scripted = replies->find(member.selector);
    if (!scripted)
        return std::nullopt;
    Value reply = *scripted;
    // A dictionary with a "Sequence" key is taken as a sequence even when the reply is one object,
    // so such a dictionary can only be replied as a step of a sequence.
    if (const Value* sequence = scripted->find("Sequence"); scripted->isDictionary() && sequence) {
        const Array* steps = sequence->arrayValue();
        if (!steps || steps->empty()) {
            if (misfit)
                *misfit = true;
            return std::nullopt;
        }
        std::lock_guard lock(mutex_);
        // Starts at 0 for a new selector and belongs to the selector, not to the file's contents:
        // an edited sequence goes on from the same position.
        std::size_t& position = sequencePositions_[member.selector];
        // With three steps, successive calls take steps 0, 1, 2, 2 and so on.
        reply = (*steps)[std::min(position, steps->size() - 1)];
        // Stops at the maximum, since wrapping to 0 would start the sequence again.
        if (position < std::numeric_limits<std::size_t>::max())
            ++position;
    }
    // A step that does not fit has already been used up; the next call takes the one after it.
    auto arguments = repliesOfTypes(reply, member.reply);
    if (!arguments && misfit)
        *misfit = true;
    return arguments;
}

}  // namespace platform::services::useragent
