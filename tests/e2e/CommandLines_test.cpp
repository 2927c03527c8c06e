/*
 * Checks what the command-line programs print and return when their input is no terminal. Each row
 * of the table at the end gives a program, its arguments, the exit status and a text wanted on
 * each output stream. The parameterised test passes the row to run(), which catches both streams
 * in files, and then compares the three results. Rows leave nothing behind for each other, as
 * run() removes its directory before it returns.
 */
#include "e2e/Tmux.h"
#include "support/TemporaryRoot.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

// What a program printed on each stream, and its exit status.
struct Ending {
    std::string out;
    std::string err;
    int status = -1;
};

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `program` with `arguments` (shell words) in an empty directory of its own, with no
// terminal for input.
Ending run(const std::string& program, const std::string& arguments) {
    // The process id keeps test processes that run side by side apart, and the hash does so for
    // the command lines within one process. Two rows with the same command line share a name,
    // which works because they run in turn and each removes the directory.
    const std::filesystem::path directory =
        testing::temporaryRoot() / ("kwikup-lines-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(std::hash<std::string>{}(program + arguments)));
    std::filesystem::create_directories(directory);
    const std::string command = "cd '" + directory.string() + "' && '" + binaryDirectory() + "/" + program + "' " +
                                arguments + " </dev/null >out 2>err";
    const int raw = std::system(command.c_str());
    // Both files must be read before the directory goes. The status is the shell's, which passes
    // on the program's own; a shell that did not exit normally gives -1, which no row expects.
    Ending ending{fileText(directory / "out"), fileText(directory / "err"),
                  WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    std::filesystem::remove_all(directory);
    return ending;
}

struct LineCase {
    std::string program;
    std::string arguments;
    int status;
    std::string outHas;  // a text the standard output holds; empty: the standard output is empty
    std::string errHas;  // the same for the standard error
};

// googletest finds this overload by the argument's type and names the row by its command line in
// failure messages.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.program << " " << c.arguments; }

class CommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, AnswerOnTheirStreamWithTheirStatus) {
    const LineCase& c = GetParam();
    const Ending ending = run(c.program, c.arguments);
    EXPECT_EQ(ending.status, c.status);
    // A search for an empty text would succeed in any output, so an empty wanted text is checked
    // by comparing the whole stream.
    if (c.outHas.empty()) {
        EXPECT_EQ(ending.out, "");
    } else {
        EXPECT_NE(ending.out.find(c.outHas), std::string::npos) << ending.out;
    }
    if (c.errHas.empty()) {
        EXPECT_EQ(ending.err, "");
    } else {
        EXPECT_NE(ending.err.find(c.errHas), std::string::npos) << ending.err;
    }
}

// Follows the program's name, as in "7plus (kwikup) ..."; kwikup's own version line has no such
// brackets, so its row spells the text out.
const std::string version = "(kwikup) " KWIKUP_VERSION "\n";
const std::string licence = "License GPL-2.0-or-later";

// A row holds one text per stream, so a command line with two texts to check has two rows, as
// "7plus --version" has. A refused option gives status 2 from kwikup but 1 from 7plus and command.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    ::testing::Values(
        LineCase{"kwikup", "--help", 0, "Usage: kwikup", ""},
        LineCase{"kwikup", "--help --file x", 0, "Usage: kwikup", ""},
        LineCase{"kwikup", "--version", 0, "kwikup " KWIKUP_VERSION "\n", ""},
        LineCase{"kwikup", "-V", 0, licence, ""},
        LineCase{"kwikup", "--bogus", 2, "", "kwikup: unrecognized option '--bogus'"},
        LineCase{"kwikup", "--hepl", 2, "", "Try 'kwikup --help' for more information."},
        LineCase{"kwikup", "tool.zip", 2, "", "kwikup: unexpected argument 'tool.zip'"},
        LineCase{"7plus", "--help", 0, "Use: 7plus FILE", ""},
        LineCase{"7plus", "tool.zip --help", 0, "--version", ""},
        LineCase{"7plus", "--version", 0, "7plus " + version, ""},
        LineCase{"7plus", "--version", 0, licence, ""},
        LineCase{"7plus", "--bogus", 1, "[7PLUS v2.2", "Unknown option '--bogus'"},
        LineCase{"7plus", "--hepl", 1, "[7PLUS v2.2", "Try '7plus --help' for more information."},
        // Its failures go to the standard error, what it did to the standard output.
        LineCase{"7plus", "tool.err", 2, "[7PLUS v2.2", "'tool.err': Can't open. Break."},
        LineCase{"7plus", "tool", 2, "[7PLUS v2.2", "Can't open. Break."},
        LineCase{"command", "--help", 0, "Usage: command /C COMMAND-LINE", ""},
        LineCase{"command", "--version", 0, "command " + version, ""},
        LineCase{"command", "--version", 0, licence, ""},
        LineCase{"command", "--bogus", 1, "", "Try 'command --help' for more information."},
        LineCase{"command", "--hepl", 1, "", "Usage: command /C COMMAND-LINE"},
        LineCase{"command", "", 1, "", "Usage: command /C COMMAND-LINE"},
        LineCase{"command", "/C nosuchprogram", 1, "", "Bad command or file name"},
        LineCase{"command", "/C del missing.txt", 0, "", "File not found"}));

}  // namespace
}  // namespace kwikup::e2e
