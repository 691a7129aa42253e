/*
 * Builds and merges delegate requests as plain dictionary values. The public functions work on
 * their own copy and return it, so the requests passed in stay unchanged; the helpers find or
 * create the "delegates" member and copy entries into it.
 */
#include "cloudaccount/support/CirrantDelegatesRequest.h"

namespace {

constexpr const char* kDelegates = "delegates";

// The "delegates" member of a request, made a dictionary when it is missing or of another type.
platform::Dictionary& delegatesOf(platform::Value& request) {
    // Anything that is not a dictionary is replaced, losing its old value. The returned reference
    // points into request and is valid only while that value lives and is not reassigned.
    if (!request.isDictionary()) request = platform::Value::dictionary();
    platform::Dictionary& members = *request.dictionaryValue();
    platform::Value& delegates = members[kDelegates];
    if (!delegates.isDictionary()) delegates = platform::Value::dictionary();
    return *delegates.dictionaryValue();
}

// Overwrites entries of the same key whole, without merging their contents; a value that is not a
// dictionary adds nothing.
void addEntries(platform::Dictionary& into, const platform::Value& from) {
    if (const platform::Dictionary* entries = from.dictionaryValue())
        for (const auto& [key, value] : *entries) into[key] = value;
}

// Unlike delegatesOf this creates nothing: null means no such member, and the pointer looks into
// the caller's request.
const platform::Value* delegatesMember(const platform::Value& request) {
    const platform::Dictionary* members = request.dictionaryValue();
    if (!members) return nullptr;
    auto it = members->find(kDelegates);
    return it == members->end() ? nullptr : &it->second;
}

}  // namespace

platform::Value BaseDelegatesRequest() {
    return platform::Value::dictionary({{kDelegates, platform::Value::dictionary({{"corvane.omnira", platform::Value::dictionary()}})}});
}

platform::Value MergedDelegatesRequest(const platform::Value& pluginManagerRequest) {
    platform::Value merged = BaseDelegatesRequest();
    // With {"delegates": {"a": {}}} the result holds both "corvane.omnira" and "a"; a request
    // without the member leaves just the base.
    if (const platform::Value* added = delegatesMember(pluginManagerRequest)) addEntries(delegatesOf(merged), *added);
    return merged;
}

std::set<std::string> DelegatesRequestStoreIdentifiers() {
    return {"corvane.wareport", "corvane.quillet", "corvane.melodra"};
}

platform::Value DelegatesRequestForIdentifiers(const platform::Value& storeDelegatesRequest,
                                               const platform::Value& entries) {
    platform::Value request = storeDelegatesRequest;
    addEntries(delegatesOf(request), entries);
    return request;
}
