#pragma once
// Gets the tour of new features ready in the per-user run. Made once by the
// state object; as soon as the internet is reachable (at once, or at the
// first reachability notice) it asks whether the user gets the tour and, if
// so, has the showcase service fetch the showcase. It loads the tour's pages
// for the flow item, and has the service remove the download at the end of
// setup.
//
// Only one download runs at a time: a reachability notice while one is in
// flight starts nothing. A failed download keeps the observation (when one is
// held), so the next notice tries again; a successful one, or a user who does
// not get the tour, ends it.
//
// Threads: notices arrive on the posting thread; the service answers on the
// main queue; the manager's state is guarded by one mutex, the observation
// by its own (registered and kept under one lock).

#include "flow/neighbours/NewFeaturesShowcaseManagerProtocol.h"
#include "legal/newfeatures/HeldObservation.h"
#include "legal/newfeatures/NewFeaturesShowcaseContentProtocol.h"
#include "platform/notify/NotificationCenter.h"

#include <memory>
#include <mutex>

class MDMSkipKeyManagerProtocol;
class NetworkingManagerProtocol;

namespace platform::showcase {
class ShowcaseService;
}

class NewFeaturesShowcaseManager final : public NewFeaturesShowcaseManagerProtocol,
                                         public NewFeaturesShowcaseContentProtocol,
                                         public std::enable_shared_from_this<NewFeaturesShowcaseManager> {
public:
    // The notice the networking manager posts when the internet becomes reachable.
    static constexpr const char* kInternetReachableNotification = "kNetworkingManagerInternetReachableNotification";

    // Makes the manager and runs its start-up (an attempt now, or an observation).
    static std::shared_ptr<NewFeaturesShowcaseManager> create(
        std::shared_ptr<platform::showcase::ShowcaseService> service, std::shared_ptr<NetworkingManagerProtocol> networking,
        std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeys,
        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());

    NewFeaturesShowcaseManager(std::shared_ptr<platform::showcase::ShowcaseService> service,
                               std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeys, platform::NotificationCenter& center);

    // NewFeaturesShowcaseContentProtocol
    std::shared_ptr<platform::showcase::ShowcaseProvider> featuresProvider() override;
    std::vector<platform::showcase::ShowcaseContext> contexts() const override;
    void loadContexts(std::function<void(std::optional<platform::Error>)> completion) override;

    // NewFeaturesShowcaseManagerProtocol
    void purgeDownloadedShowcaseWithCompletionHandler(std::function<void()> completion) override;

    void setFeaturesProvider(std::shared_ptr<platform::showcase::ShowcaseProvider> provider);
    bool isObserving() const;
    // Asks the rule and, for a user who gets the tour, starts a download
    // unless one is running.
    void attemptShowcaseAssetDownload();

private:
    void startObserving();
    void endObservation();
    void downloadFinished(const std::optional<platform::Error>& error);

    std::shared_ptr<platform::showcase::ShowcaseService> service_;
    std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeys_;
    platform::NotificationCenter& center_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::showcase::ShowcaseProvider> featuresProvider_;
    std::vector<platform::showcase::ShowcaseContext> contexts_;
    HeldObservation notification_;
    bool downloading_ = false;
};
