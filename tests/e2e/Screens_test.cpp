// The screen pictures in README.md are captured here from real runs: each must match what
// the program shows. KWIKUP_UPDATE_SCREENS=1 writes the captures into README.md instead.
#include "e2e/Tmux.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

// The path lies in the source tree, not the build tree, so an update changes the README.md that
// the repository keeps.
const std::string readmePath = std::string(KWIKUP_SOURCE_DIR) + "/README.md";
// The two footer lines are the ones the first test types into the dialogue, so both pictures tell
// of the same station.
const std::string configuredFile =
    "@@top\r\nSB OLD\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nPlease send ERR.files to QZ0XWV@DB0ABC\r\n"
    "Best 73's\r\n/EX\r\n";

// Blanks at the end of a row are dropped, but an empty row still gives a line, so the picture
// keeps the height of the screen. The last row ends in a newline too, which the closing fence in
// README.md needs to stand on a line of its own.
std::string picture(const std::vector<std::string>& rows) {
    std::string text;
    for (std::string row : rows) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        text += row + "\n";
    }
    return text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The block of README.md between "<!-- screen NAME -->" and "<!-- /screen -->", inside its
// code fence; `replacement` puts new text there.
struct ScreenBlock {
    // Both stay npos when the opening marker is missing; only `end` is npos when the block is not
    // closed.
    std::size_t start = std::string::npos;
    std::size_t end = std::string::npos;
};

ScreenBlock findBlock(const std::string& readme, const std::string& name) {
    // The fence belongs to the text searched for, so `start` falls on the first character of the
    // picture itself.
    const std::string opening = "<!-- screen " + name + " -->\n```\n";
    ScreenBlock block;
    const std::size_t at = readme.find(opening);
    if (at == std::string::npos) return block;
    block.start = at + opening.size();
    block.end = readme.find("```\n<!-- /screen -->", block.start);
    return block;
}

void checkScreen(const std::string& name, const std::vector<std::string>& rows) {
    const std::string captured = picture(rows);
    // Read afresh on each call: an update made for an earlier screen can move the blocks that
    // follow it.
    std::string readme = readFile(readmePath);
    const ScreenBlock block = findBlock(readme, name);
    // A failed ASSERT leaves only this function, so the calling test goes on to its next screen.
    ASSERT_NE(block.start, std::string::npos) << "README.md has no screen " << name;
    ASSERT_NE(block.end, std::string::npos) << "README.md's screen " << name << " is not closed";
    // Being set is enough, whatever the value. The markers must be there already, since an update
    // replaces only what stands between them.
    if (std::getenv("KWIKUP_UPDATE_SCREENS") != nullptr) {
        readme.replace(block.start, block.end - block.start, captured);
        // The stream is a temporary that closes at the end of the statement, so the next call
        // reads the finished file.
        std::ofstream(readmePath, std::ios::binary) << readme;
        return;
    }
    EXPECT_EQ(readme.substr(block.start, block.end - block.start), captured) << "screen " << name;
}

TEST(Screens, TheStartScreenAndTheDialogue) {
    TmuxSession session(binaryDirectory() + "/kwikup");
    ASSERT_TRUE(session.waitForText("press F2"));
    checkScreen("start", session.screen());
    session.sendKeys({"F2"});
    ASSERT_TRUE(answerPrompt(session, "1st line: ", "Please send ERR.files to QZ0XWV@DB0ABC"));
    ASSERT_TRUE(answerPrompt(session, "2nd line: ", "Best 73's"));
    ASSERT_TRUE(session.waitForText("Strike any key when ready"));
    checkScreen("dialogue", session.screen());
}

TEST(Screens, TheQuestionsAndTheWaitingScreen) {
    // The bundled interpreter and encoder, as the launcher names them.
    TmuxSession session(binaryDirectory() + "/kwikup",
                        {"COMSPEC=" + binaryDirectory() + "/command", "PATH=" + binaryDirectory() + ":/usr/bin:/bin"});
    session.writeStationFile("format.def", configuredFile);
    session.writeStationFile("tool.zip", std::string(9000, 'z'));
    ASSERT_TRUE(session.waitForText("press F2"));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(answerPrompt(session, "Destination:  ", "SB ALL@EU"));
    ASSERT_TRUE(answerPrompt(session, "Name of the file:  ", "tool.zip"));
    ASSERT_TRUE(session.waitForText("Description: "));
    // One character above the limit of 60, to bring up the refusal. The question then stands open
    // again and takes the shorter answer below.
    session.sendText(std::string(61, '.'));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("MAXIMUM 60 CHARS!!"));
    // Captured before the next key is sent, while the warning still shows.
    checkScreen("refused", session.screen());
    ASSERT_TRUE(answerPrompt(session, "Description: ", "The newest version of the tool"));
    ASSERT_TRUE(endJobRunPause(session, "has been coded"));
    ASSERT_EQ(session.waitForExit(), 0);
    checkScreen("done", session.screen());
}

}  // namespace
}  // namespace kwikup::e2e
