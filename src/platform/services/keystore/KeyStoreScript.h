#pragma once
// The scripted mode of the stand-in key store, for tests: replies queued per
// method are answered before the state file is consulted, and every request
// can be captured, including the bytes a method receives by address and length
// among its scalars (the protection method, 84, sends its DER request so).
// Thread-safe.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform::keystore {

class KeyStoreScript {
public:
    struct Reply {
        std::uint32_t result = 0;
        std::vector<std::uint8_t> structure;
        std::vector<std::uint64_t> scalars;
    };
    struct Request {
        std::uint32_t selector = 0;
        std::vector<std::uint64_t> scalars;
        std::vector<std::uint8_t> structure;
        // The bytes passed by address and length, when the method does so:
        // the first such pair, and every pair in the order registered.
        std::vector<std::uint8_t> addressed;
        std::vector<std::vector<std::uint8_t>> addressedAll;
    };
    // Scalar positions of an address and its length.
    struct AddressedArguments {
        std::size_t address;
        std::size_t length;
    };
    struct NotificationPort {
        std::uint32_t type = 0;
        std::uint32_t port = 0;
        std::uint64_t reference = 0;
    };

    KeyStoreScript();

    // Where the key store's methods pass bytes by address and length.
    static std::map<std::uint32_t, std::vector<AddressedArguments>> storeAddressedArguments();

    void queueReply(std::uint32_t selector, Reply reply);
    std::optional<Reply> takeReply(std::uint32_t selector);
    std::size_t pendingReplies() const;

    void setCapturing(bool capturing);
    bool capturing() const;
    void capture(Request request);
    std::vector<Request> requests() const;
    // Only the requests of one method.
    std::vector<Request> requests(std::uint32_t selector) const;
    void clear();

    void setAddressedArguments(std::uint32_t selector, AddressedArguments arguments);
    void setAddressedArguments(std::uint32_t selector, std::vector<AddressedArguments> arguments);
    // The first pair of a method.
    std::optional<AddressedArguments> addressedArguments(std::uint32_t selector) const;
    std::vector<AddressedArguments> allAddressedArguments(std::uint32_t selector) const;

    // The notification port last set on a connection, if any.
    void setNotificationPort(NotificationPort port);
    std::optional<NotificationPort> notificationPort() const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::deque<Reply>> replies_;
    std::vector<Request> requests_;
    std::map<std::uint32_t, std::vector<AddressedArguments>> addressed_;
    std::optional<NotificationPort> notificationPort_;
    bool capturing_ = false;
};

}  // namespace platform::keystore
