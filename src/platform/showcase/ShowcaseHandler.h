#pragma once
// The showcase service's handler: loads the tour's pages from the private
// folder (or an override package) and plays them in its player, a picture of
// the current page, moving on by itself on the run loop's clock after each
// page's duration and telling the delegate. A skip or reset moves the player
// without a transition notice (the client already shows the page).
//
// Main thread, except loadContexts(), which may be called anywhere and
// answers on a background thread once any download of the process has ended
// (or a bound has passed); the other completions arrive on the main queue.

#include "platform/dispatch/Timer.h"
#include "platform/showcase/ShowcaseProvider.h"

#include <memory>
#include <mutex>

namespace platform::ui {
class ImageView;
}

namespace platform::showcase {

class ShowcaseHandler : public ShowcaseProvider, public std::enable_shared_from_this<ShowcaseHandler> {
public:
    // The length of the player's own page changes, in seconds.
    static constexpr double kTransitionSeconds = 0.5;

    ShowcaseHandler();
    ~ShowcaseHandler() override;

    void loadContexts(ContextsCompletion completion) override;
    void setOverrideAssetLocation(std::filesystem::path location) override;
    std::shared_ptr<ui::View> player() override;
    void setDelegate(std::weak_ptr<ShowcaseDelegate> delegate) override;
    std::optional<Error> play() override;
    void reset(ErrorCompletion completion) override;
    void skipTo(const ShowcaseContext& context, ErrorCompletion completion) override;
    std::optional<Error> pause() override;

    // The page the player shows; 0 before any is loaded.
    std::size_t currentIndex() const { return index_; }
    bool isPlaying() const { return playing_; }

private:
    void show(std::size_t index);
    void scheduleAdvance();
    void advance();
    std::shared_ptr<ShowcaseDelegate> delegate() const { return delegate_.lock(); }

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> overrideLocation_;  // guarded
    std::vector<ShowcaseContext> loaded_;                    // guarded: the last load
    std::vector<ShowcaseContext> contexts_;                  // main thread: what plays
    std::shared_ptr<ui::ImageView> player_;
    std::weak_ptr<ShowcaseDelegate> delegate_;
    std::shared_ptr<DelayedCall> advance_;
    std::size_t index_ = 0;
    bool playing_ = false;
    bool begun_ = false;
};

// The service's type-level operations over the root's facts and private folder.
class ShowcaseAssetService : public ShowcaseService {
public:
    std::shared_ptr<ShowcaseProvider> makeHandler() override;
    // Fetches, checks and keeps the package on a background queue.
    void retrieveAssetFromServer(ErrorCompletion completion) override;
    void removeAsset(ErrorCompletion completion) override;
};

}  // namespace platform::showcase
