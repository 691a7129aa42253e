/*
 * Fetches the showcase package once the internet is reachable and keeps the pages of the last
 * successful load. create either starts the download at once or waits for a reachability notice,
 * and both ways lead to attemptShowcaseAssetDownload. A finished download, or a user who does not
 * get the tour, ends the observation. Loading pages is a separate path through the provider,
 * started by the caller. Completions may arrive on other threads, so the mutex guards the
 * provider, the pages and the download flag.
 */
#include "legal/newfeatures/NewFeaturesShowcaseManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXNewFeaturesUpsell.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/neighbours/NetworkingManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "platform/showcase/ShowcaseProvider.h"

using platform::showcase::ShowcaseContext;
using platform::showcase::ShowcaseProvider;

std::shared_ptr<NewFeaturesShowcaseManager> NewFeaturesShowcaseManager::create(
    std::shared_ptr<platform::showcase::ShowcaseService> service, std::shared_ptr<NetworkingManagerProtocol> networking,
    std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeys, platform::NotificationCenter& center) {
    // The first attempt is made here and not in the constructor, because weak_from_this gives an
    // empty pointer until a shared_ptr owns the object.
    auto manager = std::make_shared<NewFeaturesShowcaseManager>(std::move(service), std::move(skipKeys), center);
    // Without a reachability watch the internet counts as not reachable yet:
    // the first notice starts the attempt.
    if (networking && networking->internetIsReachable())
        manager->attemptShowcaseAssetDownload();
    else
        manager->startObserving();
    return manager;
}

NewFeaturesShowcaseManager::NewFeaturesShowcaseManager(std::shared_ptr<platform::showcase::ShowcaseService> service,
                                                       std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeys,
                                                       platform::NotificationCenter& center)
    : service_(std::move(service)), skipKeys_(std::move(skipKeys)), center_(center) {}

std::shared_ptr<ShowcaseProvider> NewFeaturesShowcaseManager::featuresProvider() {
    std::lock_guard lock(mutex_);
    // Made on first use and then shared, so an override location set on it by the flow item also
    // applies to the load that follows.
    if (!featuresProvider_) featuresProvider_ = service_->makeHandler();
    return featuresProvider_;
}

void NewFeaturesShowcaseManager::setFeaturesProvider(std::shared_ptr<ShowcaseProvider> provider) {
    std::lock_guard lock(mutex_);
    featuresProvider_ = std::move(provider);
}

std::vector<ShowcaseContext> NewFeaturesShowcaseManager::contexts() const {
    std::lock_guard lock(mutex_);
    return contexts_;
}

bool NewFeaturesShowcaseManager::isObserving() const { return notification_.isHeld(); }

void NewFeaturesShowcaseManager::startObserving() {
    std::weak_ptr<NewFeaturesShowcaseManager> weak = weak_from_this();
    // start calls this function before it returns, so capturing locals by reference is fine here.
    // The observer itself outlives the call and therefore holds its own weak pointer.
    notification_.start([&] {
        return center_.addObserver(kInternetReachableNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->attemptShowcaseAssetDownload();
        });
    });
}

void NewFeaturesShowcaseManager::endObservation() { notification_.end(); }

void NewFeaturesShowcaseManager::attemptShowcaseAssetDownload() {
    if (!HXTargetUserGetsNewFeaturesUpsell(HXPerUserState::currentPerUserState(), skipKeys_.get())) {
        HXLog("Not attempting asset download; user does not get new features upsell");
        // Later notices would be pointless for this user. This does nothing when create came here
        // directly and no observation is held.
        endObservation();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // One download at a time: a second notice while one runs would fetch
        // and replace the same package twice.
        if (downloading_) return;
        // Checked and set under one lock, so two notices at once cannot both start a download. The
        // lock ends before the request, whose completion takes the same mutex in downloadFinished.
        downloading_ = true;
    }
    HXLog("Internet connected, attempting to download new features showcase asset");
    std::weak_ptr<NewFeaturesShowcaseManager> weak = weak_from_this();
    service_->retrieveAssetFromServer([weak](std::optional<platform::Error> error) {
        // If the manager has gone by now, the result is dropped.
        if (auto self = weak.lock()) self->downloadFinished(error);
    });
}

void NewFeaturesShowcaseManager::downloadFinished(const std::optional<platform::Error>& error) {
    {
        std::lock_guard lock(mutex_);
        // Cleared on failure as well as success; otherwise a failed download would block every
        // later attempt.
        downloading_ = false;
    }
    if (error) {
        // The observation stays: the next reachability notice tries again.
        HXLog("Error attempting to retrieve assets from server: " + HXSafeErrorString(error));
        return;
    }
    HXLog("Asset download success!");
    endObservation();
}

void NewFeaturesShowcaseManager::loadContexts(std::function<void(std::optional<platform::Error>)> completion) {
    // Fetched through the locking getter before the load starts, and no lock is held while the
    // provider works.
    auto provider = featuresProvider();
    std::weak_ptr<NewFeaturesShowcaseManager> weak = weak_from_this();
    provider->loadContexts([weak, completion = std::move(completion)](std::optional<platform::Error> error,
                                                                     std::vector<ShowcaseContext> contexts) {
        // A failed load leaves the earlier pages in place.
        if (!error) {
            if (auto self = weak.lock()) {
                // This lock must end before the completion runs, since the flow item's completion
                // calls contexts(), which locks the same mutex.
                std::lock_guard lock(self->mutex_);
                self->contexts_ = std::move(contexts);
            }
        }
        // Called even if the manager has gone, so the caller still gets its answer. Unlike the
        // purge below, this does not test for an empty function, so the caller must pass a real
        // one.
        completion(error);
    });
}

// Removes the package through the service only; pages already loaded stay in contexts_.
void NewFeaturesShowcaseManager::purgeDownloadedShowcaseWithCompletionHandler(std::function<void()> completion) {
    HXLog("Purging downloaded new features showcase asset");
    service_->removeAsset([completion = std::move(completion)](std::optional<platform::Error> error) {
        if (error)
            HXLog("Error attempting to purge assets on device: " + HXSafeErrorString(error));
        else
            HXLog("Successfully purged new features showcase asset");
        // Runs after a failed removal too. The caller learns only that the attempt is over, and
        // the error goes to the log.
        if (completion) completion();
    });
}
