/*
 * Checks which message lines are refused and with which exact words. The first test asks
 * mailboxCommandRefusal and templateLineRefusal about the same line, since the two can judge it
 * differently. The second passes one DefinitionLines object to definitionLinesRefusal again and
 * again while its slots change, so each expectation there rests on the slots set before it.
 */
#include "definition/MailboxLines.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

// The tests compare the refusals whole, so a word changed in a message has to be changed here too.
const std::string ends = "A MAILBOX ENDS THE MESSAGE AT A LINE BEGINNING WITH /EX OR /AB!!";
const std::string ctrlZ = "A MAILBOX ENDS THE MESSAGE AT A CTRL-Z!!";
const std::string marker = "7PLUS READS A LINE BEGINNING WITH @@ AS A TEMPLATE MARKER!!";
const std::string codes = "7PLUS FILLS IN %O %o %n %N %p %P %q %Q AND %% IN EVERY PART!!";

// Lines of a message as the mailbox and the encoder's template read them: what either would
// act on is refused, lines that only look like it are taken.
TEST(MailboxLines, LinesTheMailboxOrTheTemplateWouldActOnAreRefused) {
    struct Case {
        std::string line;
        // An empty optional means that the line is taken.
        std::optional<std::string> mailbox;
        std::optional<std::string> template_;
    };
    // "/Abort" is refused because its first three characters match /AB in either case; "/ACK"
    // shares only two of them, and " /EX" begins with a blank.
    const Case cases[] = {
        {"/EX", ends, ends},
        {"/ex-files welcome", ends, ends},
        {"/ab", ends, ends},
        {"/Abort", ends, ends},
        {"73 de DL1ABC \x1a", ctrlZ, ctrlZ},
        {" /EX", std::nullopt, std::nullopt},
        {"/E", std::nullopt, std::nullopt},
        {"/ACK", std::nullopt, std::nullopt},
        {"Send ERR files /EX", std::nullopt, std::nullopt},
        {"@@bottom", std::nullopt, marker},
        {"@@", std::nullopt, marker},
        {"SB %O@%p%q%%", std::nullopt, codes},
        {"part %p", std::nullopt, codes},
        {"100%% sure", std::nullopt, codes},
        {"SP DL1ABC@DB0XYZ", std::nullopt, std::nullopt},
        {"@ DB0XYZ", std::nullopt, std::nullopt},
        {"100% sure, 50%", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mailboxCommandRefusal(c.line), c.mailbox) << c.line;
        EXPECT_EQ(templateLineRefusal(c.line), c.template_) << c.line;
    }
    for (const std::string& warning : {ends, ctrlZ, marker, codes}) EXPECT_LE(warning.size(), 78u) << warning;
}

TEST(MailboxLines, TheDefinitionFilesHeadLineAndFootersAreChecked) {
    DefinitionLines lines;
    lines.slot(1) = "@@top";
    lines.slot(2) = "SB %O";  // replaced by the run's destination, which is checked apart
    lines.slot(3) = "%O %p/%q   <KWIKUP";
    lines.slot(5) = "@@bottom";
    lines.slot(8) = "/EX";
    EXPECT_EQ(definitionLinesRefusal(lines), std::nullopt);
    lines.slot(4) = "part %p";
    EXPECT_EQ(definitionLinesRefusal(lines), std::nullopt);
    lines.slot(7) = "%q parts";
    EXPECT_EQ(definitionLinesRefusal(lines), "LINE 7 OF FORMAT.DEF: " + codes);
    lines.slot(6) = "/ex-files welcome";
    EXPECT_EQ(definitionLinesRefusal(lines), "LINE 6 OF FORMAT.DEF: " + ends);
    lines.slot(4) = "/AB";
    EXPECT_EQ(definitionLinesRefusal(lines), "LINE 4 OF FORMAT.DEF: " + ends);
}

}  // namespace
}  // namespace kwikup
