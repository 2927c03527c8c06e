/*
 * Checks the two halves of template handling apart from each other: parseTemplate, which splits a
 * file's text into head and tail, and substituteTemplate, which fills percent codes into one
 * section. Both are driven by tables of input and expected output, and the loops use EXPECT, so
 * one failing row does not hide the rows after it. Sections come out of the split with bare LF
 * line ends; CR LF appears only in the filled-in text.
 */
#include "format/Template.h"

#include "EncoderTest.h"

#include <gtest/gtest.h>

namespace kwikup::sevenplus {
namespace {

TEST(SevenplusTemplate, SplitsHeadAndTail) {
    struct Case {
        std::string name;
        std::string file;
        std::string head;
        std::string tail;
    };
    // Three lines of head, the last one empty, and three of tail; with the two marker lines they
    // make the eight lines of the first two rows.
    const std::string head = "SP DL1ABC @ DB0XYZ\n%O %p/%q   <KWIKUP\n\n";
    const std::string tail = "Please send ERR.files to DL1ABC @ DB0XYZ\n73 de DL1ABC\n/EX\n";
    // A line that begins with a single @ is content, while one that begins with @@ ends the
    // section. In the tail such a line also discards what was gathered: F1 is gone after "@@", and
    // a second @@bottom leaves only F2. "@@top " with a blank is no marker, so the line after it
    // would have to be @@bottom, and both sections stay empty.
    const std::vector<Case> cases = {
        {"the eight lines, CR LF", testing::vectorFile("format.def"), head, tail},
        {"the eight lines, LF", "@@top\n" + head + "@@bottom\n" + tail, head, tail},
        {"CR alone", "@@top\rA\r@@bottom\rB\r", "A\n", "B\n"},
        {"markers in any case", "@@TOP\nA\n@@Bottom\nB\n", "A\n", "B\n"},
        {"a destination that begins with @", "@@top\n@DB0XYZ\nT\n@@bottom\nB\n", "@DB0XYZ\nT\n", "B\n"},
        {"a first footer that begins with @", "@@top\nA\n@@bottom\n@F1\nF2\n", "A\n", "@F1\nF2\n"},
        {"a second footer that begins with @", "@@top\nA\n@@bottom\nF1\n@F2\n/EX\n", "A\n", "F1\n@F2\n/EX\n"},
        {"a head line that begins with @", "@@top\nA\n@B\n@@bottom\nF1\n", "A\n@B\n", "F1\n"},
        {"a line of @@ ends the tail", "@@top\nA\n@@bottom\nF1\n@@\nF2\n", "A\n", ""},
        {"a second @@bottom replaces the tail", "@@top\nA\n@@bottom\nF1\n@@bottom\nF2\n", "A\n", "F2\n"},
        {"no final line end keeps the last character", "@@top\nA\n@@bottom\nB\n/EX", "A\n", "B\n/EX\n"},
        {"an empty head", "@@top\n@@bottom\nB\n", "", "B\n"},
        {"no @@bottom", "@@top\nA\nB\n", "A\nB\n", ""},
        {"a head ended by another @@ line", "@@top\nA\n@@other\nB\n", "A\n", ""},
        {"a head with an @ line and no @@bottom", "@@top\nA\n@other\nB\n", "A\n@other\nB\n", ""},
        {"@@top with a blank", "@@top \nA\n@@bottom\nB\n", "", ""},
        {"no @@top: the second line must be @@bottom", "junk\n@@bottom\nB\n", "", "B\n"},
        {"an empty file", "", "", ""},
    };
    for (const Case& c : cases) {
        Template parsed = parseTemplate(c.file);
        EXPECT_EQ(parsed.head, c.head) << c.name;
        EXPECT_EQ(parsed.tail, c.tail) << c.name;
    }
}

TEST(SevenplusTemplate, CutsSectionsLongerThan255Bytes) {
    std::string fits(254, 'd');
    EXPECT_EQ(parseTemplate("@@top\n" + fits + "\n@@bottom\n").head.size(), 255u);
    // The 256 d's and "more" shrink to 254 d's and a line end, so a cut section is again 255 bytes
    // and still ends its line.
    std::string head = parseTemplate("@@top\n" + fits + "dd\nmore\n@@bottom\nB\n").head;
    EXPECT_EQ(head, fits + "\n");
}

TEST(SevenplusTemplate, FillsInItsCodes) {
    struct Case {
        std::string section;
        TemplateValues values;
        std::string filled;
    };
    const TemplateValues single{"TOOL.ZIP", 1, 1};
    const TemplateValues second{"LongFileName.Zip", 2, 3};
    // A code directly after another stays as it is: "%p%q" with part 2 of 3 gives "2%q". The %n
    // extension depends on the part count: 7pl for 1 of 1, p02 for part 2 of 3. %P and %Q are two
    // hexadecimal digits, so 10 and 12 give 0A and 0C.
    const std::vector<Case> cases = {
        {"%O %p/%q   <KWIKUP\n", single, "TOOL.ZIP 1/1   <KWIKUP\r\n"},
        {"%O %p/%q\n", second, "LongFileName.Zip 2/3\r\n"},
        {"%o %n %N\n", single, "tool.zip tool.7pl tool.7PL\r\n"},
        {"%o %n %N\n", second, "longfilename.zip longfilename.p02 longfilename.P02\r\n"},
        {"%P %Q\n", {"X", 10, 12}, "0A 0C\r\n"},
        {"%p%q\n", second, "2%q\r\n"},
        {"%O%O\n", single, "TOOL.ZIP%O\r\n"},
        {"%%%p\n", single, "%%p\r\n"},
        {"%x\n", single, "%x\r\n"},
        {"100%\nnext\n", single, "100%\r\nnext\r\n"},
        {"\xB0\xDB\n", single, "\xB0\xDB\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(substituteTemplate(c.section, c.values), c.filled) << c.section;
}

}  // namespace
}  // namespace kwikup::sevenplus
