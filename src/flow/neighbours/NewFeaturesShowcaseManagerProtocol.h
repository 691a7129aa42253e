#pragma once
// The new-features showcase downloader (legal subsystem), made in the
// per-user run.

#include <functional>

class NewFeaturesShowcaseManagerProtocol {
public:
    virtual ~NewFeaturesShowcaseManagerProtocol() = default;
    // Deletes the downloaded showcase asset.
    virtual void purgeDownloadedShowcaseWithCompletionHandler(std::function<void()> completion) = 0;
};
