#pragma once
// What the online-services content controllers load, made by the request
// factory: a help page of our resources by topic, or the storage-upgrade
// page of the signed-in account. The account's token is a secret held in
// memory only; nothing here logs or stores it.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::onlineservices {

struct HelpRequest {
    std::string topic;
    std::filesystem::path page;  // resources/help/<topic>.html
};

struct AccountStorageRequest {
    std::string accountID;
    std::string accountNumber;
    Secret token;
    Value storageInfo;
};

class OnlineServicesRequestFactory {
public:
    static constexpr const char* kErrorDomain = "corvane.onlineservices.RequestError";
    // The help page of a topic; nothing, with the reason in `error`, for a
    // topic without a page (or a name that is not a plain lowercase word).
    static std::optional<HelpRequest> helpInformationRequest(std::string_view topic, Error* error = nullptr);
    // The storage page of an account; nothing without an account identifier.
    static std::optional<AccountStorageRequest> accountStorageRequest(std::string accountID, std::string accountNumber,
                                                                      Secret token, Value storageInfo);
};

}  // namespace platform::onlineservices
