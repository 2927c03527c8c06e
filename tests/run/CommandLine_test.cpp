/*
 * Checks how the words of a command line become a CommandLine, and what is said when they do not.
 * Tables of words run through parseCommandLine: one expects an action with its options, the other
 * a UsageError whose text names the trouble. Further tests cover typedText, which turns a value
 * into code page 437 bytes or refuses it, and the help text with its exit statuses. The parser
 * gets the words without a program name before them.
 */
#include "run/CommandLine.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, ReadsEachFormOfRun) {
    struct Case {
        std::vector<std::string> words;
        Action action;
        // Nothing here, and an empty text in parts, stand for an option that was not given.
        std::optional<int> partSize;
        std::string parts;
    };
    // 213 and 36564 are the smallest and the largest part size taken. A word after an option is
    // its value even when it begins with a dash, as -tool.zip does, or is empty. --configure alone
    // asks for configuring, but together with --to and --file the run is a scripted one.
    const std::vector<Case> cases = {
        {{}, Action::screenRun, {}, ""},
        {{"--parts", "3,5"}, Action::screenRun, {}, "3,5"},
        {{"--part-size=213", "--parts", "2-4,7-,-1"}, Action::screenRun, 213, "2-4,7-,-1"},
        {{"--to", "SB ALL@EU", "--file", "tool.zip"}, Action::scriptedRun, {}, ""},
        {{"--file", "-tool.zip", "--to", "", "--part-size", "36564"}, Action::scriptedRun, 36564, ""},
        {{"--configure", "A", "B"}, Action::configure, {}, ""},
        {{"--configure", "A", "B", "--to", "X", "--file", "f.zip", "--parts", "2"}, Action::scriptedRun, {}, "2"},
        // Help and version win over everything else given.
        {{"--to", "X", "-h"}, Action::help, {}, ""},
        {{"--version", "--parts", "2"}, Action::version, {}, ""},
        {{"-V"}, Action::version, {}, ""},
        // "--" ends the options.
        {{"--to", "X", "--file", "-sb.zip", "--"}, Action::scriptedRun, {}, ""},
        {{"--"}, Action::screenRun, {}, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& word : c.words) shown += "[" + word + "]";
        try {
            const CommandLine line = parseCommandLine(c.words);
            EXPECT_EQ(line.action, c.action) << shown;
            // For these two the other options are not compared: the row with --version gives
            // --parts 2 and yet lists no parts.
            if (c.action == Action::help || c.action == Action::version) continue;
            EXPECT_EQ(line.partSize, c.partSize) << shown;
            EXPECT_EQ(line.chosenParts, c.parts) << shown;
        } catch (const UsageError& error) {
            ADD_FAILURE() << shown << ": " << error.what();
        }
    }
    const CommandLine line =
        parseCommandLine({"--to", "SP QZ0XWV@DB0ABC", "--file", "files/tool.zip", "--description", "A tool"});
    EXPECT_EQ(line.destination, "SP QZ0XWV@DB0ABC");
    EXPECT_EQ(line.fileName, "files/tool.zip");
    EXPECT_EQ(line.description, "A tool");
    const CommandLine configured = parseCommandLine({"--configure", "73 de QZ0XWV", ""});
    // The second footer line is empty but given, so it must arrive as an empty text and not count
    // as a missing value.
    ASSERT_TRUE(configured.footerLines);
    EXPECT_EQ(*configured.footerLines, (std::array<std::string, 2>{"73 de QZ0XWV", ""}));
}

TEST(CommandLineTest, RefusesWhatItDoesNotTakeWithOneLineThatSaysWhy) {
    struct Case {
        std::vector<std::string> words;
        // Any part of the message will do, so a row may hold just the piece that differs, such as
        // the quoted value.
        std::string message;
    };
    // 212 and 36565 lie just outside the range of part sizes. 99999999999 does not fit a 32-bit
    // int and must be refused like any other size out of range, not wrapped into it. The long list
    // at the end is quoted up to its 24th character, followed by three dots.
    const std::vector<Case> cases = {
        {{"tool.zip"}, "unexpected argument 'tool.zip'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--configure=A"}, "option '--configure' takes its values as separate words"},
        {{"--to"}, "option '--to' needs a value"},
        {{"--configure", "A"}, "option '--configure' needs two values"},
        {{"--to", "X"}, "--to needs --file"},
        {{"--file", "f.zip"}, "--file needs --to"},
        {{"--description", "d"}, "--description needs --to and --file"},
        {{"--configure", "A", "B", "--parts", "2"}, "--configure takes --parts and --part-size only with --to"},
        {{"--part-size", "212"}, "--part-size takes 213 to 36564 bytes, not '212'"},
        {{"--part-size", "36565"}, "not '36565'"},
        {{"--part-size", "6e3"}, "not '6e3'"},
        {{"--part-size", "99999999999"}, "not '99999999999'"},
        {{"--parts", ""}, "--parts takes a list of parts 1 to 255 such as 3,5 or 2-4, not ''"},
        {{"--", "--help"}, "unexpected argument '--help'"},
        // A long value is quoted only as far as it goes into a line.
        {{"--parts", "1,2,3,4,5,6,7,8,9,10,11,12,256"},
         "--parts takes a list of parts 1 to 255 such as 3,5 or 2-4, not '1,2,3,4,5,6,7,8,9,10,11,'..."},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& word : c.words) shown += "[" + word + "]";
        try {
            // Reaching the line after this call means that the words were accepted, which is the
            // failure here.
            parseCommandLine(c.words);
            ADD_FAILURE() << shown << " was taken";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << shown << ": " << error.what();
            // The message has to stay on one line.
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << shown;
        }
    }
    // Lists the encoder would read otherwise than they look, or not as parts at all.
    for (const std::string list : {"0", "256", "03", "5-3", "3,,5", "3,", "-", "a", "3-5-7", "0x3"}) {
        // A range may be open at one end, as 7- and -1 are in the table of accepted forms, but a
        // dash alone names no part. A range that runs backwards, an empty item and a leading zero
        // are refused too.
        EXPECT_THROW(parseCommandLine({"--parts", list}), UsageError) << list;
    }
}

TEST(CommandLineTest, TakesAValueAsTheKeyboardWouldHaveTypedIt) {
    // In a UTF-8 locale a character becomes its code page 437 code; a value with one that
    // CP437 lacks, or with bytes that are no UTF-8, is refused whole rather than shortened.
    EXPECT_EQ(typedText("T\xC3\xA4st!", true), "T\x84st!");
    // The note sign E2 99 AA is refused although code page 437 pictures code 13 with it, for that
    // code is the Enter key. The last two are a lone byte E9 and a sequence that ends after its
    // first byte.
    for (const std::string refused : {"tool\xE2\x82\xAC.zip", "\xE6\x97\xA5\xE6\x9C\xAC.zip", "a\xE2\x99\xAA", "caf\xE9", "a\xC3"})
        EXPECT_EQ(typedText(refused, true), std::nullopt) << refused;
    // Otherwise each byte is the code it is.
    EXPECT_EQ(typedText("T\xE4st", false), "T\xE4st");
}

TEST(CommandLineTest, TheHelpBeginsWithTheUsageAndNamesEveryExitStatus) {
    const std::string help = helpText();
    EXPECT_TRUE(help.starts_with(usageText));
    // A new exit status has to be added to this list by hand, or its line in the help goes
    // unchecked.
    for (int status : {exitStatus::done, exitStatus::codingFailed, exitStatus::usage, exitStatus::answerRefused,
                       exitStatus::notConfigured, exitStatus::alreadyRunning, exitStatus::terminalTooSmall,
                       exitStatus::jobFailed}) {
        // The line start and the spaces on both sides make this match a whole entry of the status
        // list, so that 1 is not found inside 10 or in running text.
        EXPECT_NE(help.find("\n  " + std::to_string(status) + "  "), std::string::npos) << status;
    }
    EXPECT_NE(help.find("kwikup(1) and 7plus(1)"), std::string::npos);
    EXPECT_NE(help.find("man -l doc/kwikup.1"), std::string::npos);
}

}  // namespace
}  // namespace kwikup
