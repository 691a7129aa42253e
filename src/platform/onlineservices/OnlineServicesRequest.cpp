/*
 * Checks the input for a help page or an account storage page and packs it into a request, or
 * returns nullopt when it cannot be used. Help topics are checked as text before they become part
 * of a path, and only then against the disk.
 */
#include "platform/onlineservices/OnlineServicesRequest.h"

#include "platform/foundation/StringTable.h"

#include <algorithm>

namespace platform::onlineservices {

namespace {

// A topic names a file of our resources: nothing that could leave the folder.
bool isPlainTopic(std::string_view topic) {
    // "storage2" passes; "../x", "Storage" and a name of 65 characters do not, because dots,
    // slashes and capitals are outside both ranges.
    return !topic.empty() && topic.size() <= 64 &&
           std::all_of(topic.begin(), topic.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

}  // namespace

std::optional<HelpRequest> OnlineServicesRequestFactory::helpInformationRequest(std::string_view topic, Error* error) {
    auto refuse = [&](const char* why) -> std::optional<HelpRequest> {
        // Both refusals share code 1, so only the description tells them apart.
        if (error) *error = Error(kErrorDomain, 1, Value::dictionary({{kErrorLocalizedDescriptionKey, Value(why)}}));
        return std::nullopt;
    };
    if (!isPlainTopic(topic)) return refuse("The help topic is not a plain name.");
    std::filesystem::path page = StringTable::resourceRoot() / "help" / (std::string(topic) + ".html");
    std::error_code ec;
    // With `ec` a file system error does not throw; it reads as a missing page.
    if (!std::filesystem::is_regular_file(page, ec)) return refuse("There is no help page for the topic.");
    return HelpRequest{std::string(topic), std::move(page)};
}

std::optional<AccountStorageRequest> OnlineServicesRequestFactory::accountStorageRequest(std::string accountID,
                                                                                        std::string accountNumber,
                                                                                        Secret token, Value storageInfo) {
    // Only the identifier is required; the other values are passed on unchecked.
    if (accountID.empty()) return std::nullopt;
    return AccountStorageRequest{std::move(accountID), std::move(accountNumber), std::move(token),
                                 std::move(storageInfo)};
}

}  // namespace platform::onlineservices
