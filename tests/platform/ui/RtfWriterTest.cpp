// Styled text written as RTF reads back as the same text and styles, with
// the characters RTF must escape.

#include "platform/ui/text/RtfReader.h"
#include "platform/ui/text/RtfWriter.h"

#include <gtest/gtest.h>

namespace {

using platform::ui::RtfReader;
using platform::ui::RtfWriter;
using platform::ui::StyledText;
using platform::ui::TextAttributes;

// The first run holds braces and a backslash, which are RTF syntax, and the last a line break and
// characters of two, three and four UTF-8 bytes.
TEST(RtfWriter, WhatItWritesReadsBack) {
    TextAttributes bold;
    bold.bold = true;
    TextAttributes big;
    big.italic = true;
    big.underline = true;
    big.fontSize = 14;
    StyledText text;
    text.append("Warranty {terms} \\ ", {});
    text.append("bold", bold);
    text.append("\nGarantie \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82", big);

    std::string error;
    const auto read = RtfReader::read(RtfWriter::write(text), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->plainText(), text.plainText());
    // An exact count shows that neither escapes nor the line break split a run.
    ASSERT_EQ(read->runs().size(), 3u);
    EXPECT_TRUE(read->runs()[1].attributes.bold);
    EXPECT_TRUE(read->runs()[2].attributes.italic);
    EXPECT_TRUE(read->runs()[2].attributes.underline);
    // RTF counts font sizes in half points, so the reader must undo the doubling.
    EXPECT_EQ(read->runs()[2].attributes.fontSize, 14.0);
}

// Without a single run the writer must still produce a document the reader accepts.
TEST(RtfWriter, AnEmptyTextIsAnEmptyDocument) {
    const auto read = RtfReader::read(RtfWriter::write(StyledText()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->plainText(), "");
}

}  // namespace
