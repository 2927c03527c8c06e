/*
 * Checks the purely textual steps of handling a batch, from cutting it into lines to splitting a
 * command into its name and words, without carrying anything out. Most tests run a table and name
 * the current row through SCOPED_TRACE, so that one run reports each failing row. The expected
 * values keep blanks and spelling exactly as typed, because what one step leaves over is the text
 * the next one has to read.
 */
#include "BatchText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kwikup {
namespace {

TEST(BatchTextTest, SplitsLinesAtLineFeedsUpToCtrlZ) {
    // The empty first line is kept, but nothing follows the last line feed, so the text gives
    // three lines and not four.
    EXPECT_EQ(splitBatchLines("\r\ndel dummy2.txt\r\nexit\r\n"),
              (std::vector<std::string>{"", "del dummy2.txt", "exit"}));
    EXPECT_EQ(splitBatchLines("a\nb"), (std::vector<std::string>{"a", "b"}));
    // Ctrl-Z ends the text, so "b" is lost. The literal is in two pieces because a hex escape
    // takes in all the hex digits behind it, and "\x1ab" would be one character.
    EXPECT_EQ(splitBatchLines("a\r\n\x1a" "b\r\n"), (std::vector<std::string>{"a"}));
    // The explicit lengths carry the zero byte through. Of the six bytes only the line feed and
    // the one carriage return right before it go, which leaves four with the first carriage return
    // among them.
    EXPECT_EQ(splitBatchLines(std::string("a\0b\r\r\n", 6)), (std::vector<std::string>{std::string("a\0b\r", 4)}));
    EXPECT_TRUE(splitBatchLines("").empty());
}

TEST(BatchTextTest, ReadsHidingAndLabels) {
    struct Case {
        std::string line;
        bool hidden;
        std::string command;
        std::optional<std::string> label;
    };
    // Blanks and repeated @ signs before the command are dropped together. "@:" is a label with an
    // empty name, which is not the same as the nullopt of a line that has no label.
    const Case cases[] = {
        {"@echo off", true, "echo off", std::nullopt},
        {"  @ @ del 0", true, "del 0", std::nullopt},
        {"exit", false, "exit", std::nullopt},
        {":fout", false, ":fout", "fout"},
        {"  :FOUT trailing words", false, ":FOUT trailing words", "FOUT"},
        {"@:", true, ":", ""},
        {"", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LineStart start = readLineStart(c.line);
        EXPECT_EQ(start.hidden, c.hidden);
        EXPECT_EQ(start.command, c.command);
        // The label is read from the whole line, not from start.command, so labelOf has to get
        // past blanks and @ signs by itself.
        std::optional<std::string_view> label = labelOf(c.line);
        EXPECT_EQ(label.has_value(), c.label.has_value());
        if (label && c.label) {
            EXPECT_EQ(*label, *c.label);
        }
    }
}

TEST(BatchTextTest, FindsTheFirstLabelWithoutRegardToCase) {
    const std::vector<std::string> lines = {"goto Fout", ":other", ":FOUT", ":fout"};
    EXPECT_EQ(findLabel(lines, "fout"), 2u);
    EXPECT_EQ(findLabel(lines, "Other"), 1u);
    EXPECT_EQ(findLabel(lines, "fou"), std::nullopt);
    EXPECT_EQ(findLabel(lines, ""), std::nullopt);
}

TEST(BatchTextTest, TakesRedirectionsOut) {
    struct Case {
        std::string command;
        std::string left;
        std::optional<std::string> target;
        bool append;
    };
    // Only the sign and its target are cut out, and the blanks around them stay: "echo a >first b
    // > second" leaves "echo a " and " b ", hence the two blanks in the middle. With two
    // redirections the last target counts.
    const Case cases[] = {
        {"7plus C:\\X\\TOOL.ZIP -sb 6000 -tb -j -k >0", "7plus C:\\X\\TOOL.ZIP -sb 6000 -tb -j -k ", "0", false},
        {"copy TOOL.upl+dummy2.txt  tsthost.in > 0", "copy TOOL.upl+dummy2.txt  tsthost.in ", "0", false},
        {"echo:more>>log.txt", "echo:more", "log.txt", true},
        {"echo a >first b > second", "echo a  b ", "second", false},
        {"echo:no redirection", "echo:no redirection", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RedirectedCommand taken = takeRedirection(c.command);
        EXPECT_EQ(taken.command, c.left);
        // This has to be an ASSERT, since the lines below dereference the redirection whenever a
        // target is expected.
        ASSERT_EQ(taken.redirection.has_value(), c.target.has_value());
        if (c.target) {
            EXPECT_EQ(taken.redirection->target, *c.target);
            EXPECT_EQ(taken.redirection->append, c.append);
        }
    }
    // A sign without a target, a second sign where the target belongs, and the unsupported < and |
    // are all refused by an exception rather than passed on as part of the command.
    for (std::string bad : {"echo a >", "echo a >>  ", "echo a > > b", "sort < in", "type a | more"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(takeRedirection(bad), BatchSyntaxError);
    }
}

TEST(BatchTextTest, SplitsCommandNames) {
    const std::vector<std::string_view> builtins = {"ECHO", "DEL", "IF"};
    struct Case {
        std::string command;
        std::string name;
        std::string rest;
    };
    // A built-in name ends at punctuation, so "echo:" and "ECHO." are both ECHO, while "echoes" is
    // a different word. Other names run to the blank, which keeps the dots and backslashes of a
    // path in the name.
    const Case cases[] = {
        {"echo:          KWIKUP", "echo", ":          KWIKUP"},
        {"ECHO.", "ECHO", "."},
        {"echo off", "echo", " off"},
        {"Del *.UPL", "Del", " *.UPL"},
        {"if not exist X goto fout", "if", " not exist X goto fout"},
        {"echoes hi", "echoes", " hi"},
        {"7plus NAME -sb 6000", "7plus", " NAME -sb 6000"},
        {"C:\\BIN\\7PLUS.EXE a", "C:\\BIN\\7PLUS.EXE", " a"},
        {"dummy1", "dummy1", ""},
        {"del", "del", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CommandWord word = splitCommandWord(c.command, builtins);
        EXPECT_EQ(word.name, c.name);
        EXPECT_EQ(word.rest, c.rest);
    }
}

// A name the batch quotes for its blanks is one word, without its quotes.
TEST(BatchTextTest, SplitsWordsAtBlanksOutsideQuotes) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(splitWords(" \"MY FILE V2.TAR.GZ\" -sb 6000"), (Words{"MY FILE V2.TAR.GZ", "-sb", "6000"}));
    // A closing quote does not end the word: "+dummy2.txt" joins on, and the blank behind it is
    // what splits.
    EXPECT_EQ(splitWords("\"MY FILE V2.TA.upl\"+dummy2.txt  tsthost.in"),
              (Words{"MY FILE V2.TA.upl+dummy2.txt", "tsthost.in"}));
    // An empty pair of quotes gives no word at all.
    EXPECT_EQ(splitWords("a\tb \"\" c"), (Words{"a", "b", "c"}));
    std::string_view rest = "\"/home/op/My Dir/tool.zip\" goto fout";
    // The view is moved past the closing quote, and the blank before "goto" is left for whoever
    // reads on.
    EXPECT_EQ(takeQuotedWord(rest), "/home/op/My Dir/tool.zip");
    EXPECT_EQ(rest, " goto fout");
}

TEST(BatchTextTest, TakesTheCommandLineBehindTheSwitch) {
    using Arguments = std::vector<std::string>;
    EXPECT_EQ(commandLineOfArguments(Arguments{"/C", "dummy1"}), "dummy1");
    EXPECT_EQ(commandLineOfArguments(Arguments{"/c", "del dummy1.bat"}), "del dummy1.bat");
    // Separate arguments are joined with one blank. A lone /C gives an empty command line, whereas
    // arguments that do not start with the switch give nullopt.
    EXPECT_EQ(commandLineOfArguments(Arguments{"/C", "del", "dummy1.bat"}), "del dummy1.bat");
    EXPECT_EQ(commandLineOfArguments(Arguments{"/Cdummy1"}), "dummy1");
    EXPECT_EQ(commandLineOfArguments(Arguments{"/C"}), "");
    EXPECT_EQ(commandLineOfArguments(Arguments{}), std::nullopt);
    EXPECT_EQ(commandLineOfArguments(Arguments{"dummy1"}), std::nullopt);
    EXPECT_EQ(commandLineOfArguments(Arguments{"/K", "dummy1"}), std::nullopt);
}

TEST(BatchTextTest, SplitsTheSearchPath) {
    EXPECT_EQ(splitSearchPath("/opt/bin:/usr/bin"), (std::vector<std::string>{"/opt/bin", "/usr/bin"}));
    // An empty entry at either end stands for the current directory, yet a wholly empty path has
    // no entries.
    EXPECT_EQ(splitSearchPath(":/usr/bin:"), (std::vector<std::string>{".", "/usr/bin", "."}));
    EXPECT_TRUE(splitSearchPath("").empty());
}

}  // namespace
}  // namespace kwikup
