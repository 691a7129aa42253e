/*
 * Feeds RTF and HTML to their readers and to a text view, and compares the plain text, the styled
 * runs and the links that come out. Input is either a fixture file, loaded by fixture(), or a
 * string in the test itself. RtfReader::read() returns an empty result for input it cannot read
 * and gives the reason through its error argument. The last test brings both formats together in
 * one view, where a new document replaces the old one and a clicked link is only announced to
 * whoever listens.
 */
#include "platform/ui/controls/TextView.h"
#include "platform/ui/testing/UITestDriver.h"
#include "platform/ui/text/HtmlText.h"
#include "platform/ui/text/RtfReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace platform::ui {
namespace {

// Binary mode hands over the bytes as they are, line ends included. A file that cannot be opened
// is not reported here: it gives an empty string, and the test using it has to notice.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ARVENEL_SOURCE_DIR) + "/tests/platform/ui/fixtures/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RtfReader, ReadsTheDocumentsOfTheApplication) {
    std::string error;
    auto text = RtfReader::read(fixture("licence.rtf"), &error);
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(text->plainText(),
              "SOFTWARE LICENCE\n\n"
              "Please read this licence caf\u00e9 \u201ccarefully\u201d before using the software\u2019s features.\n"
              "Italic and {braces} and a back\\slash.\n"
              "See the terms for details.");
    const auto& runs = text->runs();
    // Fatal, since the first run is read by index below.
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(runs[0].text, "SOFTWARE LICENCE\n");
    EXPECT_TRUE(runs[0].attributes.bold);
    EXPECT_EQ(runs[0].attributes.fontSize, 14.0);
    bool sawItalic = false, sawLink = false;
    for (const auto& r : runs) {
        // Runs are matched by their exact text, so a phrase that was split or joined with its
        // neighbour leaves its flag false.
        if (r.text == "Italic") sawItalic = r.attributes.italic && !r.attributes.bold;
        if (r.text == "the terms") sawLink = r.attributes.link == "https://example.org/terms";
    }
    EXPECT_TRUE(sawItalic);
    EXPECT_TRUE(sawLink);
    EXPECT_EQ(text->links(), (std::vector<std::string>{"https://example.org/terms"}));
}

TEST(RtfReader, DecodesUnicodeAndCodePageEscapes) {
    auto text = RtfReader::read(fixture("unicode.rtf"));
    ASSERT_TRUE(text);
    // RTF writes Unicode values in 16 bits, so a character above U+FFFF comes as two surrogates
    // that the reader must join into one.
    EXPECT_EQ(text->plainText(), "Hello \u4f60\u597d and \U0001F600\ntwo\u20ac-skip\n\u20ac ok");
}

TEST(RtfReader, EscapesThatAreNoCharacterBecomeReplacementCharacters) {
    // A low surrogate with no high one before it, and a high one that no low
    // one follows: the text stays valid UTF-8.
    auto text = RtfReader::read("{\\rtf1 a\\u-9000?b\\u-10000?c}");
    ASSERT_TRUE(text);
    // RTF values are signed 16-bit numbers. -9000 stands for 56536, 0xDCD8, a low surrogate, which
    // becomes U+FFFD; -10000 stands for 55536, 0xD8F0, a high one, which leaves nothing behind.
    // The question mark after each is its fallback character and is skipped.
    EXPECT_EQ(text->plainText(), "a\uFFFDbc");
}

TEST(RtfReader, RefusesMalformedInputWithAReason) {
    struct Case {
        std::string input;
        // Part of the expected message; empty means that the input must be accepted.
        std::string reason;
    };
    // The deeply nested input is balanced, with 1 + 500 opening and 501 closing braces, so its
    // depth is the one thing to refuse.
    const std::vector<Case> cases = {
        {fixture("plain.txt"), "not an RTF document"},
        {fixture("unbalanced.rtf"), ""},  // ends at the outer group; the rest is ignored
        {fixture("truncated.rtf"), "unexpected end of document"},
        {"{\\rtf1 bad \\'zz escape}", "bad \\' escape"},
        {"{\\rtf1 trailing \\", "backslash at end of document"},
        {"{\\rtf1" + std::string(500, '{') + "deep" + std::string(501, '}'), "groups nested too deeply"},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters, because the nested input is over a thousand long.
        SCOPED_TRACE(c.input.substr(0, 40));
        std::string error;
        auto text = RtfReader::read(c.input, &error);
        if (c.reason.empty()) {
            ASSERT_TRUE(text) << error;
            EXPECT_EQ(text->plainText(), "bold text");
        } else {
            EXPECT_FALSE(text);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

TEST(StyledText, LinkedRunsCanLoseTheirLinkAndStyle) {
    auto text = RtfReader::read(fixture("licence.rtf"));
    ASSERT_TRUE(text);
    // Links live in the attributes of the runs, so removing them must leave the plain text
    // unchanged.
    const StyledText stripped = text->strippingLinkedRuns();
    EXPECT_FALSE(stripped.hasLinks());
    EXPECT_EQ(stripped.plainText(), text->plainText());
    EXPECT_TRUE(stripped.runs()[0].attributes.bold);  // unlinked runs keep their style
}

TEST(HtmlText, RendersPlainTextAsABrowserWouldShowIt) {
    struct Case {
        const char* html;
        const char* text;
    };
    // White space collapses to one space, even across a dropped image, but not inside pre. Head,
    // style, script and comments give no text. Numeric references are decoded, so 233 gives
    // U+00E9, and so are amp, lt, gt and nbsp, while eacute and the unknown name stay as written.
    const std::vector<Case> cases = {
        {"<p>Hello   <b>world</b></p><p>Second</p>", "Hello world\nSecond"},
        {"<html><head><title>T</title><style>p{}</style></head><body>Body</body></html>", "Body"},
        {"a<br>b<br/>c", "a\nb\nc"},
        {"<ul><li>one</li><li>two</li></ul>", "\u2022 one\n\u2022 two"},
        {"Caf&eacute; &amp; &lt;tag&gt; &#233;&#x20AC; &nbsp;x &bogus;", "Caf&eacute; & <tag> \u00e9\u20ac \u00a0x &bogus;"},
        {"<script>alert(1)</script>Safe <img src=\"http://example.org/x.png\"> text", "Safe text"},
        {"<pre>keep   spaces</pre>", "keep   spaces"},
        {"<!-- hidden -->Shown <a href=\"https://example.org\">link</a>", "Shown link"},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlText::plainText(c.html), c.text) << c.html;
}

TEST(TextView, ShowsPlainHtmlAndRtfAndReportsLinksWithoutFollowingThem) {
    UITestDriver driver;
    TextView view;
    view.setHtml("<p>Read the <a href=\"https://example.org/privacy\">privacy policy</a>.</p>");
    EXPECT_EQ(view.kind(), TextKind::Html);
    EXPECT_EQ(view.string(), "Read the privacy policy.");
    EXPECT_NE(view.htmlSource().find("<a href"), std::string::npos);
    std::vector<std::string> clicked;
    auto sub = view.linkClicked.connect([&](const std::string& url) { clicked.push_back(url); });
    // Only a URL that the text contains counts as clicked; the other returns false and does not
    // reach the handler.
    EXPECT_TRUE(view.clickLink("https://example.org/privacy"));
    EXPECT_FALSE(view.clickLink("https://elsewhere.example"));

    std::string error;
    EXPECT_FALSE(view.setRtf(fixture("plain.txt"), &error));
    EXPECT_EQ(view.string(), "Read the privacy policy.");  // a bad document changes nothing
    ASSERT_TRUE(view.setRtf(fixture("licence.rtf"), &error)) << error;
    EXPECT_EQ(view.kind(), TextKind::Styled);
    // The handler was connected before the document was replaced and still hears of links in the
    // new one.
    EXPECT_TRUE(view.clickLink("https://example.org/terms"));
    EXPECT_EQ(clicked, (std::vector<std::string>{"https://example.org/privacy", "https://example.org/terms"}));
    // At 300 wide the text wraps into more lines than at 3000, so it must be taller.
    EXPECT_GT(view.sizeThatFits({300, 0}).height, view.sizeThatFits({3000, 0}).height);
}

}  // namespace
}  // namespace platform::ui
