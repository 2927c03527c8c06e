#include "fbb/FbbMailbox.h"
#include "fbb/MailboxClient.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sys/wait.h>

#include <gtest/gtest.h>

// Uploads that kwikup makes, sent to a real mailbox as a terminal sends tsthost.in, read
// back by another station with paging off and decoded with kwikup's 7plus.
namespace kwikup::mailbox {
namespace {

namespace fs = std::filesystem;
using testing::fileContent;
using testing::randomBytes;
using testing::writeFile;

const std::string binaries = KWIKUP_BIN_DIR;
const std::string confined = KWIKUP_CONFINED;

// Runs a command line in `directory`, confined to it; its exit status.
int runIn(const fs::path& directory, const std::string& command) {
    const std::string line = "cd '" + directory.string() + "' && '" + confined + "' --writable '" +
                             directory.string() + "' " + command + " </dev/null >run.out 2>&1";
    const int raw = std::system(line.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// How many messages a tsthost.in holds: each ends with a line /EX.
int messagesIn(const std::string& upload) {
    int count = 0;
    for (std::size_t at = 0; (at = upload.find("\r\n/EX\r\n", at)) != std::string::npos; at += 5) ++count;
    return count;
}

struct UploadCase {
    std::string label;
    std::string name;     // the file's name in the station directory
    std::string content;  // its bytes
    std::string footer1 = "Please send ERR.files to DL1ABC@DB0TST";
    std::string footer2 = "Best 73";
    std::string description = "A test upload";
    // The name the receiver's 7plus gives the file; unless given, the file's own.
    std::string received = "";
};

void PrintTo(const UploadCase& c, std::ostream* out) { *out << c.label; }

class Uploads : public ::testing::TestWithParam<UploadCase> {};

TEST_P(Uploads, ComeBackByteForByteThroughTheMailbox) {
    const UploadCase& c = GetParam();
    ScratchDirectory scratch;
    const fs::path station = scratch.path() / "station";
    const fs::path receiver = scratch.path() / "receiver";
    fs::create_directories(station);
    fs::create_directories(receiver);
    writeFile(station / c.name, c.content);
    ASSERT_EQ(runIn(station, "'" + binaries + "/kwikup' --configure '" + c.footer1 + "' '" + c.footer2 +
                                 "' --to 'SP DL2XYZ' --file '" + c.name + "' --description '" + c.description + "'"),
              0)
        << fileContent(station / "run.out");
    const std::string upload = fileContent(station / "tsthost.in");
    const int messages = messagesIn(upload);
    ASSERT_GE(messages, 2) << upload.substr(0, 2000);

    MailboxOptions options;
    options.directory = scratch.path() / "mailbox";
    FbbMailbox mailbox(options);
    {
        MailboxClient sender(mailbox.port());
        sender.login("DL1ABC");
        sender.upload(upload, messages);
        sender.logout();
    }
    MailboxClient reader(mailbox.port());
    reader.login("DL2XYZ");
    reader.pagingOff();
    const std::vector<ListedMessage> listed = reader.list();
    EXPECT_EQ(static_cast<int>(listed.size()), messages);
    std::string capture;
    std::vector<std::string> titles;
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        const std::string answer = reader.read(it->number);
        capture += answer;
        const std::size_t subject = answer.find("\r\nSubject     : ");
        if (subject != std::string::npos) {
            const std::size_t start = subject + 16;
            titles.push_back(answer.substr(start, answer.find("\r\n", start) - start));
        }
    }
    // Every part's title keeps its numbers, and the info mail's its " 7+".
    const auto hasTitle = [&](const std::function<bool(const std::string&)>& wanted) {
        return std::any_of(titles.begin(), titles.end(), wanted);
    };
    const int parts = messages - 1;
    for (int part = 1; part <= parts; ++part) {
        const std::string numbers = " " + std::to_string(part) + "/" + std::to_string(parts) + " ";
        EXPECT_TRUE(hasTitle([&](const std::string& title) { return title.find(numbers) != std::string::npos; }))
            << numbers << " in " << ::testing::PrintToString(titles);
    }
    EXPECT_TRUE(hasTitle([](const std::string& title) { return title.starts_with("Info ") && title.ends_with(" 7+"); }))
        << ::testing::PrintToString(titles);
    reader.logout();
    writeFile(receiver / "capture.txt", capture);
    ASSERT_EQ(runIn(receiver, "'" + binaries + "/7plus' capture.txt -x"), 0) << fileContent(receiver / "run.out");
    fs::path sevenplus;
    for (const auto& entry : fs::directory_iterator(receiver))
        if (entry.path().extension() == ".7pl" || entry.path().extension() == ".p01") sevenplus = entry.path();
    ASSERT_FALSE(sevenplus.empty()) << fileContent(receiver / "run.out");
    ASSERT_EQ(runIn(receiver, "'" + binaries + "/7plus' '" + sevenplus.filename().string() + "'"), 0)
        << fileContent(receiver / "run.out");
    const std::string back = fileContent(receiver / (c.received.empty() ? c.name : c.received));
    EXPECT_EQ(back.size(), c.content.size()) << fileContent(receiver / "run.out");
    EXPECT_TRUE(back == c.content);
    ::testing::Test::RecordProperty("messages", messages);
}

std::string withStart(std::string start, std::size_t size, unsigned seed) {
    return start + randomBytes(size - start.size(), seed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Uploads,
    ::testing::Values(UploadCase{"SmallFile", "tool.zip", randomBytes(3000, 1)},
                      UploadCase{"SeveralParts", "tool.zip", randomBytes(20000, 2)},
                      // The first code line begins with /EX: sent with a blank before it.
                      UploadCase{"ExCodeLine", "crafted.zip", withStart(std::string("\x00\x4D\x1E\x2A", 4), 3000, 3)},
                      UploadCase{"AbCodeLine", "crafted.zip", withStart(std::string("\x00\x2D\xC4\x6A", 4), 3000, 4)},
                      // Over 60 characters: the header carries it cut, the titles shortened.
                      UploadCase{"LongName", std::string(56, 'n') + "_v1.tar.gz", randomBytes(12000, 5), {}, {}, {},
                                 std::string(56, 'n') + ".gz"},
                      // The long-name line would begin with /EX or /AB: the 8.3 form.
                      UploadCase{"ExampleZip", "example.zip", randomBytes(8000, 6)},
                      UploadCase{"AboutTxt", "about.txt", randomBytes(3000, 7)},
                      UploadCase{"AccessLog", "access.log", randomBytes(3000, 8)},
                      UploadCase{"NameWithBlanks", "My File v2.tar.gz", randomBytes(8000, 9)},
                      // Footers that only look like mailbox commands or template codes.
                      UploadCase{"Footers", "tool.zip", randomBytes(8000, 10), " /EX and /AB, 100% sure", "@ DB0TST: /ACK"},
                      // Fits the header whole, but not the title with its part numbers.
                      UploadCase{"LongTitle", std::string(48, 't') + ".tar.gz", randomBytes(12000, 11), {}, {},
                                 std::string(60, 'd')}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return info.param.label; });

}  // namespace
}  // namespace kwikup::mailbox
