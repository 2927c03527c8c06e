#include "e2e/Tmux.h"
#include "support/TemporaryRoot.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Ending {
    std::string out;
    std::string err;
    int status = -1;
};

// A station directory that fetches from the stand-in mailbox, whose messages lie in its
// directory `mailbox/messages/`.
class FetchingStation : public ::testing::Test {
protected:
    // The process id and the test's name give each test a root of its own, also when test
    // processes run side by side.
    FetchingStation()
        : root(testing::temporaryRoot() / ("kwikup-fetch-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(root);
        fs::create_directories(root / "station");
        fs::create_directories(root / "mailbox/messages");
        fs::create_directories(root / "sender");
        // The fixed seed gives the same 12000 bytes in every run, so the number and length of the
        // code lines do not change either.
        std::mt19937 random(7);
        original.resize(12000);
        for (char& byte : original) byte = static_cast<char>(random());
        std::ofstream(root / "sender/TOOL.ZIP", std::ios::binary) << original;
        sevenplus("TOOL.ZIP -sp 3");
    }
    ~FetchingStation() override { fs::remove_all(root); }

    void sevenplus(const std::string& arguments) const {
        const std::string command =
            "cd '" + (root / "sender").string() + "' && '" + binaryDirectory() + "/7plus' " + arguments + " >/dev/null 2>&1";
        // The status is not looked at: a failure shows later, when the part or correction it
        // should have made reads as empty.
        std::system(command.c_str());
    }
    void post(int number, const std::string& text) const {
        // The message's number is its file name, and its first line names the sender; the text
        // follows.
        std::ofstream(root / "mailbox/messages" / std::to_string(number), std::ios::binary) << "DL1ABC\r\n" << text;
    }
    Ending fetch(const std::string& options = "") const {
        // The output files lie beside the station, not in it, so they do not mix with what the
        // fetch leaves there.
        const std::string command = "cd '" + (root / "station").string() + "' && MAILBOX_MESSAGES='" +
                                    (root / "mailbox/messages").string() + "' '" + binaryDirectory() +
                                    "/kwikup' --fetch " + options + " --link-program '" + KWIKUP_SOURCE_DIR +
                                    "/tests/e2e/fetch/stand-in-mailbox' --call DL2XYZ --wait 10 </dev/null >../out 2>../err";
        const int raw = std::system(command.c_str());
        return {fileText(root / "out"), fileText(root / "err"), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    }
    std::string part(int number) const { return fileText(root / ("sender/tool.p0" + std::to_string(number))); }

    fs::path root;
    std::string original;
};

// Part 2 with four of its code lines lost on the way.
std::string withoutFourLines(const std::string& part) {
    std::istringstream lines(part);
    std::string kept;
    std::string line;
    for (int number = 0; std::getline(lines, line); ++number) {
        if (number < 10 || number >= 14) kept += line + "\n";
    }
    return kept;
}

TEST_F(FetchingStation, TheRoundClosesWithTheCorrectionAndTheFileIsTheOriginal) {
    post(137, "Here it comes\r\n" + part(1));
    post(138, withoutFourLines(part(2)));
    post(139, part(3));
    Ending first = fetch();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("TOOL.ZIP: incomplete, 4 lines missing; error report tool.err made"), std::string::npos)
        << first.out;
    ASSERT_TRUE(fs::exists(root / "station/inbox/tool.err"));
    // The 15 characters are the first line of the text with its CR LF; the sender's line that
    // post() put before it is not in the saved message.
    EXPECT_EQ(fileText(root / "station/inbox/137.msg").substr(0, 15), "Here it comes\r\n");

    // The sender answers the report that came back to it.
    fs::copy_file(root / "station/inbox/tool.err", root / "sender/tool.err");
    // From the report, 7plus makes the correction tool.cor, which has to exist before the next
    // line reads it.
    sevenplus("tool.err");
    post(140, fileText(root / "sender/tool.cor"));
    Ending second = fetch();
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("TOOL.ZIP: correction applied, whole: 12000 bytes"), std::string::npos) << second.out;
    EXPECT_EQ(fileText(root / "station/inbox/TOOL.ZIP"), original);

    // A third call without new messages must not fetch the earlier ones again.
    Ending nothing = fetch();
    EXPECT_EQ(nothing.status, 0);
    EXPECT_NE(nothing.err.find("0 messages to fetch"), std::string::npos) << nothing.err;
}

TEST_F(FetchingStation, KillsWhatIsSavedAndKeepsNoMessageOverTheLimit) {
    post(141, "Just words.\r\n");
    post(142, std::string(2 << 20, '\xff') + "\r\n");
    Ending ending = fetch("--kill-fetched --largest-message 1048576");
    // The message that was too large decides the status, although the other one was fetched.
    EXPECT_EQ(ending.status, 15) << ending.err;
    EXPECT_NE(ending.out.find("message 141 from DL1ABC (141.msg): plain text"), std::string::npos) << ending.out;
    EXPECT_FALSE(fs::exists(root / "mailbox/messages/141"));
    // The count covers the whole message: 2097152 bytes of text, 2 for its line end and 8 for the
    // sender's line make 2097162.
    EXPECT_NE(ending.err.find("message 142: of 2097162 bytes, more than the 1048576 kept"), std::string::npos)
        << ending.err;
    EXPECT_FALSE(fs::exists(root / "station/inbox/142.msg"));
    // Killing applies only to what was saved, so the message that was refused stays in the
    // mailbox.
    EXPECT_TRUE(fs::exists(root / "mailbox/messages/142"));
}

}  // namespace
}  // namespace kwikup::e2e
