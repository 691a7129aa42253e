#pragma once
// The storage-upgrade sheet of the cloud account, drawn with our toolkit in
// place of the platform's web page: a loading view, then the account's
// storage plans (from the cloud back end) to choose from, with Buy and
// Cancel. It waits for a person, so it keeps no time-out, and Cancel stays
// available throughout.
//
// The delegate hears what a web page of the kind reports: a finished or
// failed load, a cancel, and a success followed by a dismissal once a
// purchase went through. Only a finished purchase sends "did dismiss"; a
// cancel, or the owner's own closing, sends none. The owner closes the
// sheet (closeModalSheet) in answer to the callbacks.
//
// Main thread only; the back end's replies are brought back to it, and
// dropped once the controller is gone.

#include "platform/foundation/Error.h"
#include "platform/onlineservices/OnlineServicesRequest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class RadioGroup;
class TextField;
class View;
class Window;
}  // namespace platform::ui

namespace platform::onlineservices {

class StorageWebControllerDelegate {
public:
    virtual ~StorageWebControllerDelegate() = default;
    virtual void storageWebControllerDidCancel() = 0;
    virtual void storageWebControllerDidSucceed() = 0;
    virtual void storageWebControllerDidFailLoading(std::optional<Error> error) = 0;
    virtual void storageWebControllerDidFinishLoading() = 0;
    virtual void storageWebControllerDidDismiss() = 0;
};

class StorageWebController : public std::enable_shared_from_this<StorageWebController> {
public:
    static constexpr const char* kSheetIdentifier = "StorageUpgradeSheet";
    static constexpr const char* kPlansIdentifier = "StoragePlans";
    static constexpr const char* kBuyIdentifier = "StorageBuyButton";
    static constexpr const char* kCancelIdentifier = "StorageCancelButton";
    static constexpr const char* kStatusIdentifier = "StorageStatusText";

    // The texts the sheet shows (the owner's string table).
    struct Texts {
        std::string title, loading, failed, buy, cancel, planFormat;
    };

    // In storage-upgrade mode for the account.
    StorageWebController(std::string accountID, Texts texts);
    void setDelegate(std::weak_ptr<StorageWebControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The services the upgrade is for, and the space they need.
    void setStorageContext(std::vector<std::string> services) { services_ = std::move(services); }
    void setLibrarySize(std::int64_t bytes) { librarySize_ = bytes; }
    const std::vector<std::string>& storageServices() const { return services_; }
    std::int64_t librarySize() const { return librarySize_; }

    void showLoadingView(bool animated);
    void beginSheetModalForWindow(ui::Window& parent);
    // Asks the back end for the account's plans: "did finish loading" with
    // them, else "did fail loading".
    void loadRequest(AccountStorageRequest request);
    // Shows the load failure; only Cancel is left.
    void handleLoadFailure(std::optional<Error> error);
    // From the loading view to the plans.
    void showWebView(bool animated);
    void closeModalSheet();

    std::shared_ptr<ui::Window> window() const { return window_; }
    bool isOpen() const { return open_; }

private:
    void build();
    void showPlans(const std::vector<std::string>& names);
    void buy();
    void cancel();
    std::shared_ptr<StorageWebControllerDelegate> delegate() const { return delegate_.lock(); }

    std::string accountID_;
    Texts texts_;
    std::weak_ptr<StorageWebControllerDelegate> delegate_;
    std::vector<std::string> services_;
    std::int64_t librarySize_ = 0;
    std::vector<std::string> planNames_;
    std::optional<AccountStorageRequest> request_;
    bool open_ = false;
    bool purchasing_ = false;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::TextField> status_;
    std::shared_ptr<ui::RadioGroup> plans_;
    std::shared_ptr<ui::Button> buy_;
    std::shared_ptr<ui::Button> cancel_;
};

}  // namespace platform::onlineservices
