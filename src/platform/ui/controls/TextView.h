#pragma once
// A multi-line text view showing plain text, HTML or RTF as styled text.
// HTML is kept as its source (Qt's rich text draws it, loading nothing it
// refers to) beside its plain-text rendering; RTF is read by RtfReader into
// styled text. A chosen link is reported, never followed.

#include "platform/ui/Font.h"
#include "platform/ui/View.h"
#include "platform/ui/text/StyledText.h"

#include <optional>
#include <string>

namespace platform::ui {

// How the text was given: plain, as HTML source, or styled (RTF and styled
// text both end up as styled runs).
enum class TextKind { Plain, Html, Styled };

class TextView : public View {
public:
    TextView();

    Property<StyledText> text;
    Property<bool> editable;
    Property<bool> selectable;
    Property<bool> drawsBackground;
    Property<Font> font;
    Property<std::optional<Color>> textColor;
    Property<Size> textContainerInset;

    TextKind kind() const { return kind_; }
    // The HTML source when the text came from HTML; empty otherwise.
    const std::string& htmlSource() const { return html_; }
    void setString(std::string plain);
    void setStyledText(StyledText styled);
    void setHtml(std::string html);
    // False (and no change) when the document cannot be read; `error` says why.
    bool setRtf(std::string_view rtf, std::string* error = nullptr);
    std::string string() const { return text().plainText(); }

    // A link was chosen (by the person, or by clickLink()).
    Signal<std::string> linkClicked;
    // False when the text has no such link.
    bool clickLink(const std::string& target);
    // The person changed the text (keys typed here, or an edit in the
    // presenter's widget or through accessibility): it becomes plain text.
    Signal<> textDidChange;
    void userDidEdit(std::string plain);

    Size sizeThatFits(Size proposal) const override;
    bool acceptsFirstResponder() const override { return editable() || selectable(); }
    bool keyDown(const Event& event) override;
    std::string accessibilityValue() const override { return string(); }
    std::string displayedText() const override { return string(); }
    std::string kindName() const override { return "TextView"; }

private:
    TextKind kind_ = TextKind::Plain;
    std::string html_;
};

}  // namespace platform::ui
