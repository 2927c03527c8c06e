#include "fbb/FbbMailbox.h"
#include "fbb/MailboxClient.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/wait.h>

#include <gtest/gtest.h>

// Uploads that kwikup makes, sent to a real mailbox as a terminal sends tsthost.in, read
// back by another station with paging off and decoded with kwikup's 7plus.
namespace kwikup::mailbox {
namespace {

namespace fs = std::filesystem;

const std::string binaries = KWIKUP_BIN_DIR;
const std::string confined = KWIKUP_CONFINED;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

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
        << fileText(station / "run.out");
    const std::string upload = fileText(station / "tsthost.in");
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
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        EXPECT_LE(it->subject.size(), 60u);
        capture += reader.read(it->number);
    }
    reader.logout();
    writeFile(receiver / "capture.txt", capture);
    ASSERT_EQ(runIn(receiver, "'" + binaries + "/7plus' capture.txt -x"), 0) << fileText(receiver / "run.out");
    fs::path sevenplus;
    for (const auto& entry : fs::directory_iterator(receiver))
        if (entry.path().extension() == ".7pl" || entry.path().extension() == ".p01") sevenplus = entry.path();
    ASSERT_FALSE(sevenplus.empty()) << fileText(receiver / "run.out");
    ASSERT_EQ(runIn(receiver, "'" + binaries + "/7plus' '" + sevenplus.filename().string() + "'"), 0)
        << fileText(receiver / "run.out");
    const std::string back = fileText(receiver / c.name);
    EXPECT_EQ(back.size(), c.content.size()) << fileText(receiver / "run.out");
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
                      UploadCase{"AbCodeLine", "crafted.zip", withStart(std::string("\x00\x2D\xC4\x6A", 4), 3000, 4)}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return info.param.label; });

}  // namespace
}  // namespace kwikup::mailbox
