/*
 * Lets tests drive showcase code step by step, with no server and no real player. The service
 * hands out one shared provider, so a test can script it before the code under test asks for it
 * and inspect the same object afterwards. Pages and errors flow from the public fields into the
 * completions, so they must be set before the call that uses them. A download is queued until the
 * test finishes it, which opens a span in which it counts as running, while a removal is answered
 * before it returns.
 */
#pragma once
// A showcase service and provider with scripted answers: completions are
// kept until the test answers them (service) or answered at once with the
// scripted error (provider), and every call is recorded.

#include "platform/showcase/ShowcaseProvider.h"
#include "platform/ui/controls/ImageView.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace showcase_fakes {

using platform::showcase::ErrorCompletion;
using platform::showcase::ShowcaseContext;

inline platform::Error serviceError() { return platform::Error("platform.showcase", 2, platform::Value("no route")); }

// Keeps a missing title apart from an empty one, since callers test both.
inline ShowcaseContext page(std::string identifier, std::optional<std::string> title, std::optional<std::string> body) {
    ShowcaseContext context;
    context.identifier = std::move(identifier);
    context.title = std::move(title);
    context.body = std::move(body);
    return context;
}

class FakeProvider : public platform::showcase::ShowcaseProvider {
public:
    void loadContexts(ContextsCompletion completion) override {
        note("load");
        // Hands over a copy of the pages, so the script survives repeated loads; with an error the
        // list is empty, whatever was scripted.
        completion(loadError, loadError ? std::vector<ShowcaseContext>{} : pages);
    }
    void setOverrideAssetLocation(std::filesystem::path location) override { note("override " + location.string()); }
    std::shared_ptr<platform::ui::View> player() override { return player_; }
    void setDelegate(std::weak_ptr<platform::showcase::ShowcaseDelegate> d) override { delegate = std::move(d); }
    std::optional<platform::Error> play() override {
        note("play");
        return playError;
    }
    void reset(ErrorCompletion completion) override {
        note("reset");
        completion(resetError);
    }
    void skipTo(const ShowcaseContext& context, ErrorCompletion completion) override {
        // The identifier goes into the record, so a test can tell which page was asked for, as in
        // "skip one".
        note("skip " + context.identifier);
        completion(skipError);
    }
    std::optional<platform::Error> pause() override {
        note("pause");
        return pauseError;
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    std::vector<ShowcaseContext> pages;
    std::optional<platform::Error> loadError, playError, resetError, skipError, pauseError;
    std::weak_ptr<platform::showcase::ShowcaseDelegate> delegate;

private:
    // The lock is released on return, before the caller runs a completion, so that completion may
    // call the provider again.
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::shared_ptr<platform::ui::ImageView> player_ = std::make_shared<platform::ui::ImageView>();
};

class FakeService : public platform::showcase::ShowcaseService {
public:
    std::shared_ptr<platform::showcase::ShowcaseProvider> makeHandler() override { return provider; }
    void retrieveAssetFromServer(ErrorCompletion completion) override {
        std::lock_guard lock(mutex_);
        ++downloads;
        pendingDownloads_.push_back(std::move(completion));
    }
    void removeAsset(ErrorCompletion completion) override {
        {
            // The inner block frees the mutex before the completion runs. It is not recursive, so
            // a completion calling back into the service would otherwise lock it twice.
            std::lock_guard lock(mutex_);
            ++removals;
        }
        completion(removeError);
    }
    // Answers the oldest download still waiting; false when none waits.
    bool finishDownload(std::optional<platform::Error> error) {
        ErrorCompletion completion;
        {
            std::lock_guard lock(mutex_);
            if (pendingDownloads_.empty()) return false;
            // Taken out of the queue under the lock but called after it, so a completion may start
            // the next download.
            completion = std::move(pendingDownloads_.front());
            pendingDownloads_.pop_front();
        }
        completion(std::move(error));
        return true;
    }

    std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
    std::optional<platform::Error> removeError;
    int downloads = 0;
    int removals = 0;

private:
    std::mutex mutex_;
    std::deque<ErrorCompletion> pendingDownloads_;
};

}  // namespace showcase_fakes
