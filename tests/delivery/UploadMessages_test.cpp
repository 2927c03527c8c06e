/*
 * Checks how splitUpload cuts the text of an upload into messages of command, title and text
 * lines, and which problem it reports when the text stops too early.
 */
#include "delivery/UploadMessages.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

TEST(UploadMessages, AnUploadSplitsAsTheMailboxReadsItLineByLine) {
    std::string problem;
    // The input mixes CR LF, LF and a lone CR as line ends. The blank line after /ex is passed
    // over before the next command, while the blank line after the first title counts as text. The
    // final \x1a starts no fourth message.
    const auto messages = splitUpload(
        "SP DL1ABC @ DB0XYZ\r\nTOOL.ZIP 1/2   <KWIKUP\r\n\r\n go_7+. 001\r\n/ex\r\n"
        "\r\nSP DL1ABC\nTOOL.ZIP 2/2\rcode\r\n/EXtra\r\nSB ALL\r\nInfo TOOL.ZIP 7+\r\n/EX\r\n\x1a",
        problem);
    ASSERT_TRUE(messages) << problem;
    ASSERT_EQ(messages->size(), 3u);
    EXPECT_EQ((*messages)[0].command, "SP DL1ABC @ DB0XYZ");
    EXPECT_EQ((*messages)[0].title, "TOOL.ZIP 1/2   <KWIKUP");
    EXPECT_EQ((*messages)[0].text, (std::vector<std::string>{"", " go_7+. 001"}));
    EXPECT_EQ((*messages)[1].title, "TOOL.ZIP 2/2");
    EXPECT_EQ((*messages)[1].text, std::vector<std::string>{"code"});
    EXPECT_TRUE((*messages)[2].text.empty());
    // Each line counts with two bytes for its line end: 0 + 2 for the empty one, 11 + 2 for "
    // go_7+. 001".
    EXPECT_EQ(textBytes((*messages)[0]), 2u + 13u);
}

TEST(UploadMessages, AnUploadThatDoesNotEndIsRefused) {
    struct Case {
        const char* upload;
        const char* problem;
    };
    // The cases stop one step later each time: before a command, after the command, and after the
    // text.
    const Case cases[] = {
        {"", "the upload holds no message"},
        {"SP DL1ABC\r\n", "the upload ends after the send command 'SP DL1ABC', without a title"},
        {"SP DL1ABC\r\nTitle\r\ntext\r\n", "the upload's last message ('Title') has no /EX line at its end"},
    };
    for (const Case& test : cases) {
        std::string problem;
        EXPECT_FALSE(splitUpload(test.upload, problem));
        EXPECT_EQ(problem, test.problem);
    }
}

}  // namespace
}  // namespace kwikup
