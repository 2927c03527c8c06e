/*
 * Runs the kwikup program as a child process in a scratch station directory and checks its exit
 * status, its output and what the other side received. The other side is a real mailbox, a Relay
 * in front of it that cuts or delays the connection, or a StandInMailbox that plays a script. A
 * test writes or makes tsthost.in, stores the settings with configure() and then runs --deliver;
 * timesStored() compares the mailbox's files with the texts of the upload.
 */
#include "delivery/peer/Peers.h"
#include "fbb/FbbMailbox.h"
#include "support/TemporaryRoot.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <algorithm>
#include <sys/socket.h>
#include <sys/stat.h>

namespace kwikup::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// runProgram changes into the station directory before it starts the program, so a relative path
// would be looked up from there.
const std::string kwikup = std::string(KWIKUP_BIN_DIR) + "/kwikup";

// A scratch directory with a station and a mailbox in it, in the tests' private network.
class Delivery : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp early with scratch still empty, and TearDown checks for that
    // before it removes anything.
    void SetUp() override {
        ASSERT_TRUE(mailbox::privateNamespaces().made) << mailbox::privateNamespaces().problem;
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string and
        // holds the real name afterwards.
        std::string pattern = (temporaryRoot() / "kwikup-delivery-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        scratch = pattern;
        station = scratch / "station";
        fs::create_directories(station);
    }
    void TearDown() override {
        // The mailbox has to go first, because its directory lies inside scratch.
        box.reset();
        if (!scratch.empty()) fs::remove_all(scratch);
    }

    // Tests call this themselves, since some talk to a StandInMailbox instead. Without it box
    // stays null, and timesStored() must not be called.
    void startMailbox(bool fullMessageDirectory = false) {
        mailbox::MailboxOptions options;
        options.directory = scratch / "mailbox";
        options.port = mailboxPort;
        options.fullMessageDirectory = fullMessageDirectory;
        box = std::make_unique<mailbox::FbbMailbox>(options);
    }

    // Puts the program's path in front of the arguments, as execv needs it, and runs in the
    // station directory, where kwikup finds and leaves its files.
    ProgramRun run(std::vector<std::string> arguments, std::chrono::seconds limit = 120s) {
        arguments.insert(arguments.begin(), kwikup);
        return runProgram(arguments, station, limit);
    }

    // tsthost.in of a file of `bytes` bytes in parts of `partSize`, for SP DL1ABC.
    void makeUpload(std::size_t bytes, int partSize, const std::string& description = "Test file") {
        std::string content;
        // A fixed start value gives the same bytes in every run, so the number of parts stays the
        // same and the tests can count on it.
        unsigned state = 12345;
        for (std::size_t at = 0; at < bytes; ++at) {
            state = state * 1103515245 + 12345;
            // Bits 16 to 23 of the state become the next byte; the low bits of such a generator
            // repeat after short periods.
            content += static_cast<char>(state >> 16);
        }
        // A second call overwrites tool.bin and leads to a new tsthost.in, so a test that needs
        // the earlier texts has to read them before it.
        writeFile(station / "tool.bin", content);
        ASSERT_EQ(run({"--configure", "73 de DL1ABC", "Please send ERR.files to DL1ABC"}).status, 0);
        const ProgramRun job = run({"--to", "SP DL1ABC", "--file", "tool.bin", "--description", description,
                                    "--part-size", std::to_string(partSize)});
        ASSERT_EQ(job.status, 0) << job.errors;
    }

    void configure(int port = mailboxPort, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"--mailbox", "127.0.0.1:" + std::to_string(port), "--call", "DL1ABC",
                                              "--name", "Hans", "--town", "Berlin", "--home-bbs", "DB0TST",
                                              "--zip", "10115", "--wait", "5"};
        // The additions come last, so an option such as --zip "" or --wait 1 follows the default
        // it is meant to replace.
        arguments.insert(arguments.end(), more.begin(), more.end());
        ASSERT_EQ(run(arguments).status, 0);
    }

    // The messages of the upload as the mailbox must store them: each one's text.
    std::vector<std::string> textsOfUpload() const {
        std::vector<std::string> texts;
        std::string upload = fileContent(station / "tsthost.in");
        std::istringstream lines(upload);
        std::string line;
        int place = 0;
        std::string text;
        while (std::getline(lines, line)) {
            // getline removes only the LF. The CR is taken off here and both are put back below,
            // so the texts have CR LF throughout, as storedMessages() gives them.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // The first two lines of each message are its command and title and do not belong to
            // the text. "SP DL1ABC", "A note", "line one", "/EX" thus yields just "line one\r\n".
            if (place < 2) {
                ++place;
                continue;
            }
            if (line.starts_with("/EX")) {
                texts.push_back(text);
                text.clear();
                // The next line is a command again.
                place = 0;
                continue;
            }
            text += line + "\r\n";
        }
        return texts;
    }

    // How often the mailbox stored each text of the upload.
    std::vector<int> timesStored() const {
        // The counts follow the order of the upload. A text stored twice gives 2 and a lost one
        // gives 0, so a vector of ones means exactly once each.
        std::vector<int> counts;
        const auto stored = storedMessages(box->messageDirectory());
        for (const std::string& text : textsOfUpload()) {
            int count = 0;
            for (const auto& [number, storedText] : stored) count += storedText == text ? 1 : 0;
            counts.push_back(count);
        }
        return counts;
    }

    // Empty until the directory has been made.
    fs::path scratch;
    fs::path station;
    std::unique_ptr<mailbox::FbbMailbox> box;
};

TEST_F(Delivery, OneMessageIsStoredAcknowledgedAndVerified) {
    startMailbox();
    writeFile(station / "tsthost.in", "SP DL1ABC\r\nA note\r\nline one\r\nline two\r\n/EX\r\n");
    configure();
    const ProgramRun delivery = run({"--deliver", "--transcript", (scratch / "transcript").string()});
    EXPECT_EQ(delivery.status, 0) << delivery.errors;
    EXPECT_NE(delivery.output.find("1 message sent"), std::string::npos) << delivery.output;
    EXPECT_EQ(timesStored(), std::vector<int>{1});
    const std::string record = fileContent(station / "uploads.rec");
    // The tabs on both sides make the search match a whole field and not part of another word.
    for (const char* event : {"\tqueued\t", "\tsending\t", "\tstored\t", "\tverified\t", "\tdelivered\t"})
        EXPECT_NE(record.find(event), std::string::npos) << event << "\n" << record;
    // The transcript writes line ends as visible escapes, so the search is for backslashes and
    // letters, not for control characters.
    EXPECT_NE(fileContent(scratch / "transcript").find("> SP DL1ABC\\r\\n"), std::string::npos);
    // Nothing waits any more.
    const ProgramRun again = run({"--deliver"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.output.find("Nothing to deliver"), std::string::npos) << again.output;
}

// A link program, as axcall is on a radio port: here one that carries bytes to the
// mailbox's TCP port, its telnet negotiation included, which the dialogue passes over.
TEST_F(Delivery, TheSameDialogueGoesThroughALinkProgram) {
    startMailbox();
    writeFile(station / "tsthost.in", "SP DL1ABC\r\nBy program\r\nline\r\n/EX\r\n");
    configure();
    // Descriptor 3 is the TCP connection, opened by a redirection that bash itself provides. One
    // cat carries the mailbox's bytes to kwikup in the background, the other carries kwikup's
    // bytes to the mailbox, and wait keeps the shell alive until the first has ended.
    const std::string program = "bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(mailboxPort) +
                                "; cat <&3 & cat >&3; wait'";
    // configure() has stored a TCP address, so it is emptied in the same run that sets the link
    // program.
    ASSERT_EQ(run({"--mailbox", "", "--link-program", program}).status, 0);
    const ProgramRun delivery = run({"--deliver"});
    EXPECT_EQ(delivery.status, 0) << delivery.errors;
    EXPECT_EQ(timesStored(), std::vector<int>{1});
}

// A first login (the station is new to the mailbox), three parts and the info mail, and an
// earlier upload that a new job would have replaced: both go, oldest first.
TEST_F(Delivery, SeveralPartsAndTheInfoMailAfterAFirstLogin) {
    startMailbox();
    configure();
    makeUpload(3000, 1000, "The earlier one");
    // Taken now, because the next makeUpload() replaces tsthost.in and textsOfUpload() reads only
    // that file.
    const std::vector<std::string> earlier = textsOfUpload();
    makeUpload(15000, 6000);
    const ProgramRun queue = run({"--queue"});
    EXPECT_NE(queue.output.find("upload 1 "), std::string::npos) << queue.output;
    EXPECT_NE(queue.output.find("upload 2 "), std::string::npos) << queue.output;
    const ProgramRun delivery = run({"--deliver"});
    EXPECT_EQ(delivery.status, 0) << delivery.errors;
    // These four counts cover the later upload only: three parts and the info mail. The earlier
    // one is checked below against the texts kept from it.
    EXPECT_EQ(timesStored(), (std::vector<int>{1, 1, 1, 1}));
    const auto stored = storedMessages(box->messageDirectory());
    for (const std::string& text : earlier) {
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [&](const auto& message) { return message.second == text; }), 1);
    }
    EXPECT_NE(run({"--queue"}).output.find("The queue is empty"), std::string::npos);
}

TEST_F(Delivery, AFirstLoginQuestionWithoutAnAnswerStopsTheRunBeforeTheUpload) {
    startMailbox();
    writeFile(station / "tsthost.in", "SP DL1ABC\r\nA note\r\ntext\r\n/EX\r\n");
    // The empty ZIP code follows the default 10115, so the mailbox's question for it has no
    // answer.
    configure(mailboxPort, {"--zip", ""});
    const ProgramRun delivery = run({"--deliver"});
    EXPECT_EQ(delivery.status, 11);
    EXPECT_NE(delivery.errors.find("\"Please enter your ZIP code   :\" (configure the ZIP code)"), std::string::npos)
        << delivery.errors;
    // The login stops at the question, so the mailbox must not hold even a part of the message.
    EXPECT_TRUE(storedMessages(box->messageDirectory()).empty());
}

// A destination the mailbox cannot route: its question is answered with ENTER, which
// cancels the message, and the run stops there and logs out; the next message stays unsent.
TEST_F(Delivery, ARefusedMessageStopsTheRunAndItLogsOut) {
    startMailbox();
    writeFile(station / "tsthost.in",
              "SP DL2XYZ\r\nA note\r\ntext\r\n/EX\r\nSP DL1ABC\r\nAnother\r\ntext\r\n/EX\r\n");
    configure();
    const ProgramRun delivery = run({"--deliver", "--transcript", (scratch / "transcript").string()});
    EXPECT_EQ(delivery.status, 12);
    EXPECT_NE(delivery.errors.find("WP has no routing to DL2XYZ. Press ENTER to abort and re-address."),
              std::string::npos)
        << delivery.errors;
    EXPECT_TRUE(storedMessages(box->messageDirectory()).empty());
    const std::string transcript = fileContent(scratch / "transcript");
    // The title would follow the send command, so its absence shows that the message was given up
    // at the mailbox's question.
    EXPECT_EQ(transcript.find("A note"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("SP DL1ABC"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("> B\\r\\n"), std::string::npos) << transcript;
}

TEST_F(Delivery, APasswordFileOthersMayReadIsRefusedAndAWrongPasswordIsSentOnce) {
    writeFile(station / "tsthost.in", "SP DL1ABC\r\nA note\r\ntext\r\n/EX\r\n");
    const fs::path password = scratch / "password";
    writeFile(password, "geheim-und-falsch\n");
    ::chmod(password.c_str(), 0644);
    configure(StandInMailbox::port, {"--password-file", password.string()});
    const ProgramRun refused = run({"--deliver"});
    EXPECT_EQ(refused.status, 10);
    EXPECT_NE(refused.errors.find("may be read by others"), std::string::npos) << refused.errors;

    ::chmod(password.c_str(), 0600);
    std::string heard;
    {
        // F6FBB's answers to a wrong password, as measured.
        StandInMailbox standIn([&](int connection) {
            sendAll(connection, "\r\nDB0TST BBS. TELNET Access\r\n\r\nCallsign : ");
            char buffer[4096];
            // Each answer goes out after one read: the call sign brings the password prompt, the
            // password brings the error and a second prompt.
            for (const char* answer : {"Password : ", "Password error !\r\nPassword : "}) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) return;
                heard.append(buffer, static_cast<std::size_t>(got));
                sendAll(connection, answer);
            }
            // Keeps the connection open for a moment, so that kwikup meets the error text and not
            // just a closed connection.
            std::this_thread::sleep_for(1s);
        });
        const ProgramRun wrong = run({"--deliver", "--transcript", (scratch / "transcript").string()});
        EXPECT_EQ(wrong.status, 11);
        EXPECT_NE(wrong.errors.find("Password error !"), std::string::npos) << wrong.errors;
        // The password must not turn up in the output, the errors, the upload record or the
        // transcript.
        for (const std::string& seen : {wrong.output, wrong.errors, fileContent(station / "uploads.rec"),
                                        fileContent(scratch / "transcript")})
            EXPECT_EQ(seen.find("geheim"), std::string::npos) << seen;
    }
    EXPECT_EQ(heard, "DL1ABC\r\ngeheim-und-falsch\r\n");
}

// The mailbox acknowledges what it could not store: only reading it back shows that.
TEST_F(Delivery, AFullMessageDiskIsFoundByReadingBack) {
    startMailbox(true);
    writeFile(station / "tsthost.in", "SP DL1ABC\r\nA note\r\n" + std::string(60, 'x') + "\r\n/EX\r\n");
    configure();
    const ProgramRun delivery = run({"--deliver"});
    // This status differs from the 13 of a lost connection: the dialogue ran through, but the text
    // read back was not the one sent.
    EXPECT_EQ(delivery.status, 14) << delivery.output << delivery.errors;
    EXPECT_NE(delivery.errors.find("came back"), std::string::npos) << delivery.errors;
}

struct FaultCase {
    // Becomes part of the test's name once everything but letters and digits is removed.
    const char* name;
    Relay::Plan plan;
    // The first run's exit status.
    int status;
};

class DeliveryFaults : public Delivery, public ::testing::WithParamInterface<FaultCase> {};

// A connection lost at each point: a second run ends with every message stored once.
TEST_P(DeliveryFaults, ASecondRunStoresEveryMessageExactlyOnce) {
    startMailbox();
    makeUpload(15000, 6000);
    configure(Relay::port);
    {
        // Both runs go through the same relay. It remembers that it has cut, so the second run's
        // bytes pass unchanged.
        Relay relay(GetParam().plan);
        const ProgramRun first = run({"--deliver"});
        EXPECT_EQ(first.status, GetParam().status) << first.output << first.errors;
        // A plan without a cut never reports one, so the stall case is let through here.
        EXPECT_TRUE(relay.cutDone() || GetParam().plan.cut == Relay::Cut::none);
        const ProgramRun second = run({"--deliver", "--transcript", (scratch / "second").string()});
        EXPECT_EQ(second.status, 0) << second.output << second.errors;
        std::cout << GetParam().name << ": first run: " << first.output << "  second run: " << second.output;
    }
    // Three parts and the info mail, none lost by the cut and none doubled by the second run.
    EXPECT_EQ(timesStored(), (std::vector<int>{1, 1, 1, 1}));
}

// The number after the marker says at which sighting the relay acts. With "SP DL1ABC" and 2, the
// first send command passes and the connection ends just before the second, so the second run
// meets one message already sent and others still waiting. The stall only delays the bytes, so its
// first run must end with 0.
INSTANTIATE_TEST_SUITE_P(
    AtEachPoint, DeliveryFaults,
    ::testing::Values(
        FaultCase{"before the send command", {Relay::Cut::before, "SP DL1ABC", 2, 0ms}, 13},
        FaultCase{"in the text", {Relay::Cut::inside, " go_7+. 002 of 003", 1, 0ms}, 13},
        FaultCase{"after /EX before the acknowledgement", {Relay::Cut::afterAnswerWithheld, "/EX\r\n", 2, 0ms}, 13},
        FaultCase{"a stall of 2 s", {Relay::Cut::none, "/EX\r\n", 2, 2000ms}, 0}),
    [](const auto& info) {
        // Names of parameterised tests may not hold blanks or slashes: "a stall of 2 s" becomes
        // "astallof2s".
        std::string name;
        for (const char c : std::string(info.param.name)) if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

struct HostileCase {
    const char* name;
    // Gets the connected socket and may send what it likes; the test shuts the connection down
    // when it returns.
    std::function<void(int)> serve;
};

class HostileMailbox : public Delivery, public ::testing::WithParamInterface<HostileCase> {};

// Whatever it sends, kwikup ends in bounded time, sends no upload and writes nothing of it.
TEST_P(HostileMailbox, CannotHangOrCrashTheDelivery) {
    writeFile(station / "tsthost.in", "SP DL1ABC\r\nA note\r\ntext\r\n/EX\r\n");
    configure(StandInMailbox::port, {"--wait", "1"});
    // Atomic because the listening thread sets it while the test's own thread reads it.
    std::atomic<bool> sawUpload{false};
    {
        StandInMailbox standIn([&](int connection) {
            // A second thread reads what kwikup sends while serve is still writing, and so notices
            // an upload at whatever moment it starts.
            std::thread listen([&] {
                char buffer[4096];
                std::string heard;
                for (ssize_t got; (got = ::recv(connection, buffer, sizeof buffer, 0)) > 0;) {
                    // The bytes are collected, since the send command could arrive split over two
                    // reads.
                    heard.append(buffer, static_cast<std::size_t>(got));
                    if (heard.find("SP DL1ABC") != std::string::npos) sawUpload = true;
                }
            });
            GetParam().serve(connection);
            ::shutdown(connection, SHUT_RDWR);
            // The shutdown before this makes recv return 0, which ends the listening loop; without
            // it the join could wait for as long as kwikup stays connected.
            listen.join();
        });
        // The limit lies above the 30 s demanded below, so a run that is merely too slow still
        // ends by itself and shows its real status.
        const ProgramRun delivery = run({"--deliver"}, 50s);
        EXPECT_NE(delivery.status, -1) << "still running after 50 s";
        EXPECT_NE(delivery.status, 0);
        // runProgram reports death by a signal as 128 plus the signal's number.
        EXPECT_LT(delivery.status, 128) << "ended by a signal";
        EXPECT_LT(delivery.seconds, 30);
    }
    EXPECT_FALSE(sawUpload);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(station)) files.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"mailbox.cfg", "outbox", "tsthost.in", "uploads.rec"}));
}

// Repeats the bytes until the time is up or a send fails, which happens once kwikup has closed its
// end.
void sendFor(int connection, std::chrono::seconds time, const std::string& bytes) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end && sendAll(connection, bytes)) {}
}

INSTANTIATE_TEST_SUITE_P(
    Stands, HostileMailbox,
    ::testing::Values(
        HostileCase{"EndlessOutput", [](int c) { sendFor(c, 60s, "Welcome to the mailbox of the endless banner\r\n"); }},
        HostileCase{"AMegabyteLine",
                    [](int c) {
                        sendAll(c, "Callsign : ");
                        std::this_thread::sleep_for(200ms);
                        // 1 << 20 is 1048576 letters without a line end, followed by text that
                        // looks like a prompt, so a reader that waits for a line end or keeps the
                        // whole line is put to the test.
                        sendAll(c, std::string(1 << 20, 'A') + "(1) DB0TST BBS (H for help) >");
                        std::this_thread::sleep_for(3s);
                    }},
        HostileCase{"JunkBytes",
                    [](int c) {
                        std::string junk;
                        unsigned state = 7;
                        // Takes the top byte of each state. The fixed start value makes the junk
                        // the same in every run.
                        for (int at = 0; at < 65536; ++at) junk += static_cast<char>((state = state * 69069 + 1) >> 24);
                        sendFor(c, 3s, junk);
                    }},
        HostileCase{"AnOptionFlood",
                    [](int c) {
                        std::string flood;
                        // 4096 times 12 bytes make 49152 bytes for each send.
                        for (int at = 0; at < 4096; ++at) flood += "\xff\xfb\x01\xff\xfc\x01\xff\xfd\x18\xff\xfa\x18";
                        sendFor(c, 60s, flood);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kwikup::testing
