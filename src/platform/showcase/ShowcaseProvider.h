#pragma once
// What the showcase service offers its clients: the type-level asset
// operations (ShowcaseService) and a handler per client (ShowcaseProvider)
// that loads the pages and plays them in its player view, telling its
// delegate as it goes.
//
// Threads: every completion is called exactly once: a load's on a background
// thread, the others on the main queue. The player and the delegate are used
// on the main thread only.

#include "platform/foundation/Error.h"
#include "platform/showcase/ShowcaseContext.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
class View;
}

namespace platform::showcase {

inline constexpr const char* kErrorDomain = "platform.showcase";
enum ShowcaseErrorCode : std::int64_t {
    kNotConfigured = 1,   // no trusted service facts, or no server or digest in them
    kTransferFailed = 2,  // the server could not be reached or answered with an error
    kDigestMismatch = 3,  // the package is not the one the facts name
    kBadPackage = 4,      // not a package, or a page names a file outside the folder
    kNoAsset = 5,         // nothing downloaded (and no override)
    kStorageFailed = 6,   // the private folder could not be written or removed
    kUnknownContext = 7,  // a skip to a page the handler does not have
};

using ErrorCompletion = std::function<void(std::optional<Error>)>;

class ShowcaseDelegate {
public:
    virtual ~ShowcaseDelegate() = default;
    virtual void showcaseDidBegin() = 0;
    virtual void showcaseDidPause() = 0;
    virtual void showcaseDidComplete() = 0;
    // The player moves to `context`; the change takes `duration` seconds.
    virtual void showcaseWillTransition(const ShowcaseContext& context, double duration) = 0;
};

class ShowcaseProvider {
public:
    using ContextsCompletion = std::function<void(std::optional<Error>, std::vector<ShowcaseContext>)>;
    virtual ~ShowcaseProvider() = default;

    virtual void loadContexts(ContextsCompletion completion) = 0;
    // Reads the showcase from this package file instead of the downloaded one.
    virtual void setOverrideAssetLocation(std::filesystem::path location) = 0;
    virtual std::shared_ptr<ui::View> player() = 0;
    virtual void setDelegate(std::weak_ptr<ShowcaseDelegate> delegate) = 0;
    virtual std::optional<Error> play() = 0;
    virtual void reset(ErrorCompletion completion) = 0;
    virtual void skipTo(const ShowcaseContext& context, ErrorCompletion completion) = 0;
    virtual std::optional<Error> pause() = 0;
};

class ShowcaseService {
public:
    virtual ~ShowcaseService() = default;
    virtual std::shared_ptr<ShowcaseProvider> makeHandler() = 0;
    virtual void retrieveAssetFromServer(ErrorCompletion completion) = 0;
    virtual void removeAsset(ErrorCompletion completion) = 0;
};

}  // namespace platform::showcase
