#pragma once
// The keyboards pane: the keyboard input sources proposed for the chosen
// languages. The person adds others from the chooser (every input source not
// shown yet, by name) and removes proposed ones (never the last, nor one
// whose enabled state may not change). Nothing changes in the system until
// the pane is left forward: its flow item then hands the list to the model,
// which enables exactly these sources. Main thread only.

#include "intl/multilingual/MultilingualListController.h"
#include "platform/inputsources/InputSource.h"

class MultilingualManagerProtocol;
namespace platform::inputsources {
class InputSourceService;
}

class MultilingualKeyboardController : public MultilingualListController {
public:
    using InputSource = platform::inputsources::InputSource;

    // `inputSources` offers every input source of the machine.
    explicit MultilingualKeyboardController(std::shared_ptr<platform::inputsources::InputSourceService> inputSources);

    void setMultilingualManager(std::shared_ptr<MultilingualManagerProtocol> manager) { manager_ = std::move(manager); }
    void willBecomeVisible() override;
    std::vector<InputSource> activeInputSourceList() const { return inputSourceList_; }

protected:
    long rowCount() const override { return static_cast<long>(inputSourceList_.size()); }
    std::string rowLabel(long row) const override;
    std::vector<std::string> offerLabels() override;
    void addOffer(long index) override;
    void removeRow(long row) override;
    bool removeEnabled() const override;

private:
    std::shared_ptr<platform::inputsources::InputSourceService> inputSources_;
    std::shared_ptr<MultilingualManagerProtocol> manager_;
    std::vector<InputSource> inputSourceList_;
    std::vector<InputSource> offers_;
};
