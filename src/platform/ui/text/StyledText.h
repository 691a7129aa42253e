#pragma once
// Text with character styles: runs of UTF-8 text, each with a font size, bold,
// italic, underline, colour and link target. Paragraphs are separated by
// "\n". What the text views, labels and buttons of the toolkit show.

#include "platform/ui/Color.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct TextAttributes {
    std::optional<double> fontSize;  // points; nothing is the view's font size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<Color> color;
    std::string link;  // target of a link run; empty when the run is no link
    std::optional<double> kern;  // extra space between letters, in points

    bool isPlain() const { return *this == TextAttributes{}; }
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

struct TextRun {
    std::string text;
    TextAttributes attributes;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

class StyledText {
public:
    StyledText() = default;
    explicit StyledText(std::string plain);

    // Appends text; it joins the last run when the attributes are the same.
    void append(std::string text, const TextAttributes& attributes = {});
    void append(const StyledText& other);

    const std::vector<TextRun>& runs() const { return runs_; }
    std::string plainText() const;
    bool empty() const { return runs_.empty(); }
    bool hasLinks() const;
    std::vector<std::string> links() const;
    // Every run that carries a link loses all its attributes (its link and
    // styling); its text stays.
    StyledText strippingLinkedRuns() const;

    friend bool operator==(const StyledText&, const StyledText&) = default;

private:
    std::vector<TextRun> runs_;
};

}  // namespace platform::ui
