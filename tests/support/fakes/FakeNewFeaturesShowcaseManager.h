#pragma once
// The showcase downloader: records the purge and completes it.

#include "flow/neighbours/NewFeaturesShowcaseManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeNewFeaturesShowcaseManager : public NewFeaturesShowcaseManagerProtocol, public Fake {
public:
    void purgeDownloadedShowcaseWithCompletionHandler(std::function<void()> completion) override {
        respond("purgeDownloadedShowcaseWithCompletionHandler", std::move(completion));
    }
};

}  // namespace fakes
