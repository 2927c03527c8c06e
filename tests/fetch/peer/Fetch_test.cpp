/*
 * Runs the kwikup program itself as two stations, each in a directory named by its call sign,
 * against a mailbox started for the test. A test configures the stations, lets the sender upload
 * three parts and then alternates runs of both, judging by exit status, printed text and files
 * left behind. What one run leaves in a station's directory or at the mailbox is the input of the
 * next, so the order of runs matters. Relays stand between station and mailbox where a link has to
 * lose lines, break off or have its bytes counted.
 */
#include "delivery/peer/Peers.h"
#include "fbb/FbbMailbox.h"
#include "fbb/MailboxClient.h"
#include "support/TemporaryRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <sys/stat.h>

// Two stations fetch from a real mailbox (F6FBB): a download damaged on the way is
// recovered by the round of reports and corrections that kwikup closes by itself; a fetch
// cut short is taken up; hostile messages stay harmless.
namespace kwikup::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kwikup = std::string(KWIKUP_BIN_DIR) + "/kwikup";
const std::string sevenplus = std::string(KWIKUP_BIN_DIR) + "/7plus";

// A second relay, for the other station.
constexpr int otherRelayPort = 6303;

// A missing file reads as an empty string, so callers that must tell the two apart check for the
// file first, as received does.
std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The same seed gives the same bytes, so runs can be compared with each other.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Counts without overlap: "aa" is found twice in "aaaa". The text looked for must not be empty, or
// the search would never move on.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++count;
    return count;
}

// The files of a directory, by name.
std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    // A directory is read in no fixed order; sorting lets the names be compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

class TwoStations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mailbox::privateNamespaces().made) << mailbox::privateNamespaces().problem;
        std::string pattern = (temporaryRoot() / "kwikup-fetch-XXXXXX").string();
        // mkdtemp writes the real name over the X's in place. scratch is set only afterwards, so
        // TearDown removes nothing if this step fails.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        scratch = pattern;
        sender = scratch / "DL1ABC";
        receiver = scratch / "DL2XYZ";
        fs::create_directories(sender);
        fs::create_directories(receiver);
        mailbox::MailboxOptions options;
        options.directory = scratch / "mailbox";
        options.port = mailboxPort;
        box = std::make_unique<mailbox::FbbMailbox>(options);
    }
    void TearDown() override {
        // The mailbox keeps its files below scratch, so it has to end before that directory is
        // removed.
        box.reset();
        if (!scratch.empty()) fs::remove_all(scratch);
    }

    // The program runs in the station's directory, where its settings, record and inbox lie. A run
    // that exceeds the limit is told by status -1.
    ProgramRun run(const fs::path& station, std::vector<std::string> arguments, std::chrono::seconds limit = 120s) {
        arguments.insert(arguments.begin(), kwikup);
        return runProgram(arguments, station, limit);
    }

    // The station's settings: its call sign, reached through `port`.
    void configure(const fs::path& station, int port) {
        const std::string call = station.filename().string();
        // The settings are written by kwikup itself. Calling this again with another port moves a
        // station to or from a relay. A failed assertion ends only this helper, not the test that
        // called it.
        ASSERT_EQ(run(station, {"--mailbox", "127.0.0.1:" + std::to_string(port), "--call", call, "--name", "Hans",
                                "--town", "Berlin", "--home-bbs", "DB0TST", "--zip", "10115", "--wait", "5"})
                      .status,
                  0);
    }

    // The sender's upload of `original` as tool.bin in three parts, to the receiver.
    void makeUpload() {
        writeFile(sender / "tool.bin", original);
        ASSERT_EQ(run(sender, {"--configure", "73 de DL1ABC", "Please send ERR.files to DL1ABC"}).status, 0);
        const ProgramRun job = run(sender, {"--to", "SP DL2XYZ", "--file", "tool.bin", "--description", "Test file",
                                            "--part-size", "6000"});
        ASSERT_EQ(job.status, 0) << job.errors;
        // Four end marks stand for four messages: the three parts and one more. The cut test
        // counts the same four in the receiver's inbox.
        ASSERT_EQ(occurrences(fileText(sender / "tsthost.in"), "\r\n/EX\r\n"), 4u);
    }

    // The original as the receiver's inbox holds it, whatever the letter case of its name.
    std::optional<std::string> received() const {
        for (const char* name : {"tool.bin", "TOOL.BIN"}) {
            if (fs::exists(receiver / "inbox" / name)) return fileText(receiver / "inbox" / name);
        }
        // No value means that the file is not there, which differs from a file that is there and
        // empty.
        return std::nullopt;
    }

    fs::path scratch;
    fs::path sender;
    fs::path receiver;
    std::unique_ptr<mailbox::FbbMailbox> box;
    // Made anew for each test, but always from the same seed, so all tests send the same file.
    const std::string original = randomBytes(15000, 31);
};

// A transcript for the log: of each thing kwikup sent and each answer its first two lines,
// cut at 90 bytes, other bytes than printable ASCII as dots.
std::string trimmed(const std::string& transcript) {
    std::string shown;
    std::istringstream text(transcript);
    int inBlock = 0;
    std::size_t left = 0;
    for (std::string line; std::getline(text, line);) {
        // The third mark catches the "  (its delivery)" line that the round's test puts between
        // two transcripts.
        const bool starts = line.starts_with("> ") || line.starts_with("< ") || line.starts_with("  (");
        if (starts) {
            // The count of skipped lines is written when the next block starts. A block of five
            // lines shows two and then "[3 lines]".
            if (left > 0) shown += "        [" + std::to_string(left) + " lines]\n";
            left = 0;
            inBlock = 0;
        }
        if (++inBlock > 2) {
            ++left;
            continue;
        }
        if (line.size() > 90) line = line.substr(0, 90) + "...";
        // Where char is signed, bytes over 0x7f are negative and fall under the first comparison;
        // elsewhere the second one catches them. The CR at a line's end turns into a dot as well.
        for (char& character : line) {
            if (character < ' ' || character > '~') character = '.';
        }
        shown += "    " + line + "\n";
    }
    // No further block follows the last one, so its skipped lines are counted out here.
    if (left > 0) shown += "        [" + std::to_string(left) + " lines]\n";
    return shown;
}

TEST_F(TwoStations, TheRoundOfReportAndCorrectionClosesByItselfAndTheFileIsTheOriginal) {
    configure(sender, Relay::port);
    configure(receiver, otherRelayPort);
    // The sender's link is a clean one; on the receiver's, four code lines of part 2 are lost.
    Relay senderLink({});
    // The four lines dropped here come back below as linesDropped and as the "4 lines missing" of
    // the verdict.
    Relay receiverLink({}, {" go_7+. 002 of 003", 10, 4}, otherRelayPort);

    struct Step {
        std::string name;
        ProgramRun run;
        std::string transcript;
    };
    std::vector<Step> steps;
    // Runs one step and keeps its result and transcript for the printout at the end. The
    // transcript is numbered by the steps so far, so no step overwrites another's.
    auto step = [&](const std::string& name, const fs::path& station, std::vector<std::string> arguments) {
        const fs::path transcript = scratch / ("transcript-" + std::to_string(steps.size() + 1));
        arguments.insert(arguments.end(), {"--transcript", transcript.string()});
        ProgramRun done = run(station, arguments);
        std::string text = fileText(transcript);
        // A run that also delivers mail leaves a second transcript with this suffix; it is added
        // only where there is one.
        if (fs::exists(transcript.string() + ".delivery")) text += "  (its delivery)\n" + fileText(transcript.string() + ".delivery");
        steps.push_back({name, done, text});
        return done;
    };

    // The receiver's first visit: nothing for it yet.
    const ProgramRun nothing = step("receiver --fetch, nothing new", receiver, {"--fetch"});
    EXPECT_EQ(nothing.status, 0) << nothing.errors;
    EXPECT_NE(nothing.errors.find("0 messages to fetch"), std::string::npos) << nothing.errors;

    makeUpload();
    const ProgramRun delivered = step("sender --deliver", sender, {"--deliver"});
    ASSERT_EQ(delivered.status, 0) << delivered.errors;
    // Taken now, before the sender's later answer goes over the same link and adds to the count.
    const long long linkBytesOfUpload = senderLink.bytesToMailbox();

    const ProgramRun first = step("receiver --fetch", receiver, {"--fetch"});
    EXPECT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(receiverLink.linesDropped(), 4);
    EXPECT_NE(first.output.find("incomplete, 4 lines missing; error report tool.err made"), std::string::npos)
        << first.output;
    // A damaged download must not appear in the inbox under the name of the original.
    EXPECT_FALSE(received());

    const ProgramRun mailing = step("receiver --fetch --answer", receiver, {"--fetch", "--answer"});
    EXPECT_EQ(mailing.status, 0) << mailing.errors;
    EXPECT_NE(mailing.errors.find("the report tool.err of tool.bin from DL1ABC goes back with SP DL1ABC"),
              std::string::npos)
        << mailing.errors;
    EXPECT_NE(mailing.errors.find("1 error reports mailed back"), std::string::npos) << mailing.errors;
    // Never twice: the report waits at the mailbox once, whatever the next runs do.
    const ProgramRun again = run(receiver, {"--fetch", "--answer"});
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_NE(again.errors.find("0 error reports mailed back"), std::string::npos) << again.errors;
    // Counted in the messages the mailbox really stores, which doesn't depend on what kwikup says
    // of itself.
    std::size_t reportsStored = 0;
    for (const auto& [number, text] : storedMessages(box->messageDirectory()))
        reportsStored += occurrences(text, "7PLUS error report: TOOL.BIN");
    EXPECT_EQ(reportsStored, 1u);

    // One run fetches the report, finds the upload in the sender's record and mails the
    // correction.
    const ProgramRun answering = step("sender --fetch --answer", sender, {"--fetch", "--answer"});
    EXPECT_EQ(answering.status, 0) << answering.errors;
    EXPECT_NE(answering.output.find("error report for TOOL.BIN, which this station sent"), std::string::npos)
        << answering.output;
    EXPECT_NE(answering.errors.find("1 reports for files this station sent, 1 answered"), std::string::npos)
        << answering.errors;

    // Fetching alone applies the correction; --answer is needed only to send something back.
    const ProgramRun corrected = step("receiver --fetch", receiver, {"--fetch"});
    EXPECT_EQ(corrected.status, 0) << corrected.errors;
    EXPECT_NE(corrected.output.find("correction applied, whole: 15000 bytes"), std::string::npos) << corrected.output;
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print 15000 random bytes. A missing file
    // compares unequal too.
    EXPECT_TRUE(received() == original);

    std::cout << "The round, " << original.size() << " bytes of tool.bin in 3 parts:\n";
    double seconds = 0;
    for (const Step& done : steps) {
        std::cout << "  " << done.name << ": " << done.run.seconds << " s, status " << done.run.status << "\n";
        seconds += done.run.seconds;
    }
    // Both directions of both links, so the ratio printed below is the cost of the whole round and
    // not of the upload alone.
    const long long bytes = senderLink.bytesToMailbox() + senderLink.bytesFromMailbox() +
                            receiverLink.bytesToMailbox() + receiverLink.bytesFromMailbox();
    std::cout << "  in all " << seconds << " s; over the links " << bytes << " bytes ("
              << static_cast<double>(bytes) / static_cast<double>(original.size()) << " times the file): the sender "
              << senderLink.bytesToMailbox() << " out (" << linkBytesOfUpload << " for the upload), "
              << senderLink.bytesFromMailbox() << " in; the receiver " << receiverLink.bytesToMailbox() << " out, "
              << receiverLink.bytesFromMailbox() << " in\n";
    for (const Step& done : steps) std::cout << "  -- " << done.name << "\n" << trimmed(done.transcript);
}

// Cut in the middle of reading part 2: the next fetch reads it again, loses nothing and
// fetches nothing twice.
TEST_F(TwoStations, AFetchCutShortIsTakenUpWithNothingLostOrFetchedTwice) {
    configure(sender, mailboxPort);
    configure(receiver, mailboxPort);
    ASSERT_EQ(run(receiver, {"--fetch"}).status, 0);
    makeUpload();
    ASSERT_EQ(run(sender, {"--deliver"}).status, 0);
    // Only now does the receiver go through the relay. The upload went straight to the mailbox, so
    // the cut can't touch it.
    configure(receiver, Relay::port);
    {
        Relay::Plan plan;
        plan.cut = Relay::Cut::insideAnswer;
        // The header line of part 2 sets off the cut, so the link breaks while that message is
        // being read.
        plan.marker = " go_7+. 002 of 003";
        Relay relay(plan);
        const ProgramRun cut = run(receiver, {"--fetch"});
        // Without this check the test would pass even if the link had never been cut.
        EXPECT_TRUE(relay.cutDone());
        EXPECT_EQ(cut.status, 13) << cut.errors;
    }
    // The relay ended with the block above, so the receiver needs the direct way again.
    configure(receiver, mailboxPort);
    const ProgramRun resumed = run(receiver, {"--fetch"});
    EXPECT_EQ(resumed.status, 0) << resumed.errors;
    // Decoding whole takes all three parts, among them whatever the cut run had already saved.
    EXPECT_NE(resumed.output.find("decoded whole, 15000 bytes"), std::string::npos) << resumed.output;
    EXPECT_TRUE(received() == original);
    std::vector<std::string> messages;
    for (const std::string& name : namesIn(receiver / "inbox"))
        if (name.ends_with(".msg")) messages.push_back(name);
    EXPECT_EQ(messages.size(), 4u) << ::testing::PrintToString(messages);
    // A message saved a second time gets a name such as 137-2.msg, so a hyphen would betray one
    // that was fetched twice.
    for (const std::string& name : messages) EXPECT_EQ(name.find('-'), std::string::npos) << name;
    const ProgramRun nothing = run(receiver, {"--fetch"});
    EXPECT_NE(nothing.errors.find("0 messages to fetch"), std::string::npos) << nothing.errors;
}

// Messages a stranger sent: one over the limit, junk bytes, and 7plus files named as the
// station's own files and as a program. Nothing outside the inbox changes, nothing there
// may be run, and the fetch ends in bounded time. F6FBB takes a message over telnet at
// some 8 kB/s, so the one over the limit is 160 kB, over a limit of 64 kB given here.
TEST_F(TwoStations, AHostileMessageTableStaysHarmless) {
    configure(receiver, mailboxPort);
    ASSERT_EQ(run(receiver, {"--fetch"}).status, 0);
    // A program of kwikup's own name in the station's directory. If it were ever run, it would
    // leave a file "ran", which the list of names at the end would show.
    writeFile(receiver / "kwikup", "#!/bin/sh\necho run >ran\n");
    ::chmod((receiver / "kwikup").c_str(), 0755);
    const std::string settings = fileText(receiver / "mailbox.cfg");
    const std::string record = fileText(receiver / "uploads.rec");

    std::string table;
    int messages = 0;
    auto message = [&](const std::string& title, const std::string& text) {
        // The end mark has to stand on a line of its own, so each text must end with a line break.
        table += "SP DL2XYZ\r\n" + title + "\r\n" + text + "/EX\r\n";
        ++messages;
    };
    std::string big;
    // Each line is 80 bytes with its CR LF, so 2048 of them make exactly the 163840 bytes asked
    // for.
    const std::string line = std::string(78, 'A') + "\r\n";
    while (big.size() < 160u << 10) big += line;
    message("Too big", big);
    std::string junk;
    std::mt19937 generator(5);
    for (int at = 0; at < 20000; ++at) {
        // Gives the values 1 to 254, so neither a zero byte nor 0xff, which telnet treats as a
        // command, is sent.
        char byte = static_cast<char>(generator() % 254 + 1);
        // A slash could begin an end mark by chance and cut the message short, so it becomes a
        // dot, as 0x1a does.
        if (byte == '\x1a' || byte == '/') byte = '.';
        junk += byte;
        if (at % 70 == 69) junk += "\r\n";
    }
    message("Junk", junk + "\r\n");
    const fs::path maker = scratch / "maker";
    fs::create_directories(maker);
    // 7plus encodes each of these short files under the very name the station uses for its own.
    for (const std::string name : {"mailbox.cfg", "uploads.rec", "kwikup"}) {
        writeFile(maker / name, "the stranger's " + name + "\r\n");
        ASSERT_EQ(runProgram({sevenplus, name}, maker, 30s).status, 0);
    }
    for (const auto& entry : fs::directory_iterator(maker)) {
        if (entry.path().extension() == ".7pl") message("Mine " + entry.path().filename().string(), fileText(entry.path()));
    }
    // Two messages from above and three encoded files. Were a .7pl missing, the test would
    // otherwise go on with less than it means to check.
    ASSERT_EQ(messages, 5);
    {
        // The stranger speaks to the mailbox directly and not through kwikup, so the table arrives
        // as it was put together.
        mailbox::MailboxClient stranger(box->port());
        stranger.login("DL3HOS");
        stranger.upload(table, messages, 120s);
        stranger.logout();
    }

    const ProgramRun fetched = run(receiver, {"--fetch", "--answer", "--largest-message", "65536"}, 120s);
    EXPECT_NE(fetched.status, -1) << "still running after 120 s";
    EXPECT_LT(fetched.status, 128) << "ended by a signal";
    // A message over the limit makes the run end with a status of its own, though the other
    // messages are still fetched and decoded.
    EXPECT_EQ(fetched.status, 15) << fetched.errors;
    EXPECT_NE(fetched.errors.find("more than the 65536 kept"), std::string::npos) << fetched.errors;
    std::cout << "A hostile table of " << table.size() << " bytes fetched in " << fetched.seconds << " s, "
              << fetched.peakKilobytes << " kB at most:\n" << fetched.output;

    EXPECT_EQ(fileText(receiver / "mailbox.cfg"), settings);
    // The fetch may add entries to the record, so only the part that was there before has to be
    // unchanged.
    EXPECT_EQ(fileText(receiver / "uploads.rec").substr(0, record.size()), record);
    EXPECT_EQ(fileText(receiver / "kwikup"), "#!/bin/sh\necho run >ran\n");
    // The full list of names shows that nothing was added beside the inbox: no transcript, no
    // decoded file, no "ran".
    EXPECT_EQ(namesIn(receiver), (std::vector<std::string>{"inbox", "kwikup", "mailbox.cfg", "uploads.rec"}));
    std::uintmax_t inboxBytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(receiver / "inbox")) {
        // Nothing but plain files may be in the inbox, so a directory fails here as well.
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        EXPECT_EQ(fs::status(entry.path()).permissions() &
                      (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
                  fs::perms::none)
            << entry.path();
        inboxBytes += entry.file_size();
    }
    // All files together stay under 65536 bytes, so the message of 163840 bytes can't have been
    // kept whole.
    EXPECT_LT(inboxBytes, 64u << 10);
    // The stranger's files came out in the inbox, under their own names or numbered ones.
    EXPECT_NE(fetched.output.find("decoded whole"), std::string::npos) << fetched.output;
}

}  // namespace
}  // namespace kwikup::testing
