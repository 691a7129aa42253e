/*
 * Plays the Wi-Fi model for tests: the getters read a table of answers by name, and one signal
 * tells observers that the network list changed. A test calls changeNetworkList, which stores the
 * list and then emits, and observers read it back through networkList.
 */
#pragma once
// The Wi-Fi model: every answer comes from the table by its name (default:
// nothing, or null for the dictionaries). changeNetworkList() tells the
// list's observers, as a new scan does.

#include "flow/neighbours/WiFiManagerProtocol.h"
#include "platform/ui/Signal.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeWiFiManager : public WiFiManagerProtocol, public Fake {
public:
    // The bytes here and the text from enterpriseNetworkSSIDString are separate table entries, so
    // setting one leaves the other as it was.
    std::optional<platform::Data> enterpriseNetworkSSID() const override {
        return answerOf("enterpriseNetworkSSID", std::optional<platform::Data>());
    }
    std::optional<platform::Data> enterpriseNetworkUsername() const override {
        return answerOf("enterpriseNetworkUsername", std::optional<platform::Data>());
    }
    std::optional<platform::Secret> enterpriseNetworkPassword() const override {
        return answerOf("enterpriseNetworkPassword", std::optional<platform::Secret>());
    }
    std::optional<std::string> enterpriseNetworkSSIDString() const override {
        return answerOf("enterpriseNetworkSSIDString", std::optional<std::string>());
    }
    platform::Value EAPTrustExceptionDictionary() const override {
        return answerOf("EAPTrustExceptionDictionary", platform::Value());
    }
    platform::Value networkList() const override { return answerOf("networkList", platform::Value()); }
    platform::ui::Subscription observeNetworkList(std::function<void()> changed) override {
        return networkListChanged_.connect([changed = std::move(changed)] { changed(); });
    }

    // Without an argument the list becomes an empty array, which differs from the null value
    // networkList gives before anything is set.
    void changeNetworkList(platform::Value list = platform::Value::array({})) {
        answers.set("networkList", std::move(list));
        // Emitted after the answer is stored, because an observer that calls networkList from its
        // callback must see the new list.
        networkListChanged_.emit();
    }
    // Lets a test check how many observers are connected, for example before and after a
    // subscription ends.
    std::size_t networkListObservers() const { return networkListChanged_.connectionCount(); }

private:
    platform::ui::Signal<> networkListChanged_;
};

}  // namespace fakes
