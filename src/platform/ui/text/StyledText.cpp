/*
 * Builds and queries a list of attributed runs, in which no run is empty and neighbours differ in
 * attributes, because text enters through append() or the constructor's own check.
 */
#include "platform/ui/text/StyledText.h"

namespace platform::ui {

StyledText::StyledText(std::string plain) {
    // Empty text adds no run, so empty() can simply test the list.
    if (!plain.empty()) runs_.push_back({std::move(plain), {}});
}

void StyledText::append(std::string text, const TextAttributes& attributes) {
    if (text.empty()) return;
    if (!runs_.empty() && runs_.back().attributes == attributes) {
        runs_.back().text += text;
        return;
    }
    runs_.push_back({std::move(text), attributes});
}

void StyledText::append(const StyledText& other) {
    for (const auto& run : other.runs_) append(run.text, run.attributes);
}

std::string StyledText::plainText() const {
    std::string out;
    for (const auto& run : runs_) out += run.text;
    return out;
}

bool StyledText::hasLinks() const {
    for (const auto& run : runs_)
        if (!run.attributes.link.empty()) return true;
    return false;
}

std::vector<std::string> StyledText::links() const {
    std::vector<std::string> out;
    for (const auto& run : runs_)
        if (!run.attributes.link.empty()) out.push_back(run.attributes.link);
    // In text order; a target that two runs carry appears twice.
    return out;
}

StyledText StyledText::strippingLinkedRuns() const {
    StyledText out;
    for (const auto& run : runs_)
        out.append(run.text, run.attributes.link.empty() ? run.attributes : TextAttributes{});
    return out;
}

}  // namespace platform::ui
