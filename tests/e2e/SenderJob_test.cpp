/*
 * Runs the built kwikup and 7plus as processes of their own between two throwaway directories, a
 * sender and a receiver, and judges them by exit status, streams and the files they leave.
 * TwoStations owns the directories and starts programs without a terminal, while
 * throughTheQuestions goes through a TmuxSession. A round trip leads from the sender's tsthost.in
 * through deliver(), which drops chosen lines or parts, to the receiver's decoder; in
 * RecoveryRound the receiver's error report then goes back and a second kwikup run answers it. A
 * test writes format.def into the sender before its first run, because uploads take their message
 * head and footer from it.
 */
#include "e2e/Fixtures.h"
#include "e2e/Tmux.h"

#include "support/TemporaryRoot.h"
#include "support/TestFiles.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

namespace fs = std::filesystem;
using testing::fileContent;
using testing::randomBytes;
using testing::writeFile;

// A station whose footers ask the receivers for their error reports.
const std::string askingForReports = "@@top\r\nSB OLD\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\n"
                                     "Please send ERR.files to QZ0XWV@DB0ABC\r\nBest 73's\r\n/EX\r\n";
// Put into tsthost.in before a run, so that finding the same text afterwards shows that the run
// left the file alone.
const std::string olderUpload = "an older upload\r\n";

std::string sevenplus() { return binaryDirectory() + "/7plus"; }

// The bundled interpreter and encoder, as an operator's kwikup finds them.
std::vector<std::string> bundledPrograms() {
    // COMSPEC has to stay the first entry, because withComspec() replaces front(). The list
    // becomes the whole environment of a detached program, so a variable not named here does not
    // reach it. The built programs' directory leads the PATH and wins over the system's.
    return {"COMSPEC=" + binaryDirectory() + "/command", "PATH=" + binaryDirectory() + ":/usr/bin:/bin",
            "LANG=C.UTF-8"};
}

// The search resumes one character after each hit, so overlapping pieces count too: "aa" occurs
// twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// How a program run without a terminal ended, and what it wrote on its two streams.
struct Ending {
    // Stays -1 for a program that a signal ended, which no exit status can equal.
    int status = -1;
    std::string output;
    std::string errors;
};

// A sending and a receiving station, directories of their own, and a scratch directory.
class TwoStations {
public:
    // The members are initialised before this body runs, so `root` already exists on disk here and
    // only the two stations below it are still to be made.
    TwoStations() {
        fs::create_directories(sender);
        fs::create_directories(receiver);
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    ~TwoStations() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // A copy would name the same directory, and whichever object died first would remove it under
    // the other.
    TwoStations(const TwoStations&) = delete;
    TwoStations& operator=(const TwoStations&) = delete;

    // Runs `words` in `directory` as cron would: in a session of its own without a
    // terminal, the standard input empty, the two streams kept.
    Ending runDetached(const fs::path& directory, const std::vector<std::string>& words,
                       const std::vector<std::string>& environment = bundledPrograms()) const {
        // The two files lie in `root`, beside the stations, so they never show up in a station's
        // own listing. Each run truncates them, so an Ending holds the text of one run only.
        const fs::path output = root / "output";
        const fs::path errors = root / "errors";
        // The pointers borrow from `words` and `environment`, which outlive the execve() call.
        // Both arrays need the closing null pointer, since execve() is given no length.
        std::vector<char*> arguments;
        for (const std::string& word : words) arguments.push_back(const_cast<char*>(word.c_str()));
        arguments.push_back(nullptr);
        std::vector<char*> variables;
        for (const std::string& variable : environment) variables.push_back(const_cast<char*>(variable.c_str()));
        variables.push_back(nullptr);
        // The paths and both argument arrays are built before the fork, which leaves the child
        // little more than system calls between fork and execve.
        const pid_t child = ::fork();
        if (child == 0) {
            ::setsid();
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // 127 is also what a shell gives for a command it cannot run, and no test here expects
            // it, so a failed start cannot pass for a result. _exit() skips the exit handlers and
            // the buffered output that the child inherited from the test process.
            if (::chdir(directory.c_str()) != 0 || in < 0 || out < 0 || err < 0) ::_exit(127);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execve(arguments[0], arguments.data(), variables.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The streams are read only after waitpid() has returned, when the program has ended and
        // written its last.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileContent(output), fileContent(errors)};
    }

    // Runs in `sender`, so a relative --file and the names format.def, tsthost.in and uploads.rec
    // refer to that station.
    Ending runKwikup(const std::vector<std::string>& options) const {
        std::vector<std::string> words{kwikup()};
        words.insert(words.end(), options.begin(), options.end());
        return runDetached(sender, words);
    }

    Ending runSevenplusAtReceiver(const std::vector<std::string>& options) const {
        std::vector<std::string> words{sevenplus()};
        words.insert(words.end(), options.begin(), options.end());
        return runDetached(receiver, words);
    }

    // The sender's tsthost.in as the receiver saves it from the mailbox, less the code
    // lines of the parts in `lostLines` (part number, line number within the part), and
    // without the parts in `lostParts`; the receiver takes the parts out of it.
    void deliver(const std::set<std::pair<int, int>>& lostLines, const std::set<int>& lostParts = {}) const {
        // The loop walks the upload line by line and relies on its last line ending in "\r\n" too.
        // `part` and `line` say where the walk stands, and `line` is negative wherever no code
        // line can be.
        const std::string upload = fileContent(sender / "tsthost.in");
        std::string capture;
        int part = 0;
        int line = -1;
        for (std::size_t at = 0; at < upload.size();) {
            // The 2 takes the line break into the piece, so kept lines are joined again byte for
            // byte.
            const std::size_t end = upload.find("\r\n", at) + 2;
            const std::string text = upload.substr(at, end - at);
            at = end;
            if (text.starts_with(" go_7+. ")) {
                part = std::stoi(text.substr(8, 3));
                // Part 1's first line after the head is the long name.
                line = part == 1 ? -2 : -1;
            }
            // Far enough below zero that the footer and the next message's head, which follow the
            // stop line, are not counted as code lines. The stop line itself is kept, unless its
            // whole part is lost.
            if (text.starts_with(" stop_7+.")) line = -100;
            // A lost part takes with it whatever follows until the next " go_7+. " line, its
            // footer and the next message's head included, because `part` changes only there.
            if (lostParts.contains(part) || (line >= 0 && lostLines.contains({part, line}))) {
                // A dropped line counts as well, so the numbers in `lostLines` refer to the upload
                // as sent and not to what is left of it.
                ++line;
                continue;
            }
            ++line;
            capture += text;
        }
        writeFile(receiver / "capture.txt", capture);
        // A failed assertion returns from deliver() only; the calling test goes on and fails at a
        // later check.
        ASSERT_EQ(runSevenplusAtReceiver({"capture.txt", "-x"}).status, 0);
        // Removing a file that is not there is no error for fs::remove(), so this holds whether or
        // not the decoder left something under that name.
        for (int lost : lostParts) fs::remove(receiver / ("tool.p0" + std::to_string(lost)));
        fs::remove(receiver / "capture.txt");
    }

    // mkdtemp() writes the chosen name over the X's in place, so `pattern` holds the real path
    // once it returns. The directory is new on each call, which keeps tests running side by side
    // apart.
    static fs::path madeDirectory() {
        std::string pattern = (testing::temporaryRoot() / "kwikup-stations-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
        return pattern;
    }

    // Must stay declared before the two stations: members are initialised in the order of their
    // declaration, and both paths are built from this one.
    fs::path root = madeDirectory();
    fs::path sender = root / "sender";
    fs::path receiver = root / "receiver";
};

// The value of `key` in the last entry of a record's text that has one.
std::string recordField(const std::string& record, const std::string& key) {
    // The tab in front keeps a key from matching the tail of a longer one. With "\tsize=20000\t"
    // and the key "size", `start` is 4 + 2 = 6 past the tab, just after the "=", and the value
    // runs up to the next tab or line end. A key that is absent gives an empty string, the same as
    // a key without a value.
    const std::size_t at = record.rfind("\t" + key + "=");
    if (at == std::string::npos) return "";
    const std::size_t start = at + key.size() + 2;
    return record.substr(start, record.find_first_of("\t\n", start) - start);
}

// One of kwikup's front ends running one job at the sending station.
using FrontEnd = std::function<void(const TwoStations&, const std::string& destination, const std::string& file,
                                    const std::string& description)>;

void throughTheQuestions(const TwoStations& stations, const std::string& destination, const std::string& file,
                         const std::string& description) {
    TmuxSession shell("sh", bundledPrograms());
    startInShell(shell, kwikup(), stations.sender);
    ASSERT_TRUE(shell.waitForText("press F2"));
    shell.sendKeys({"Enter"});
    ASSERT_TRUE(answerJobQuestions(shell, destination, file, description));
    ASSERT_TRUE(endJobRunPause(shell, "has been coded"));
    ASSERT_TRUE(shell.waitForText("status=0"));
}

// Gives the same job on the command line. Here the exit status and both streams can be checked
// directly.
void throughTheScriptedRun(const TwoStations& stations, const std::string& destination, const std::string& file,
                           const std::string& description) {
    const Ending ending = stations.runKwikup({"--to", destination, "--file", file, "--description", description});
    ASSERT_EQ(ending.status, 0) << ending.output << ending.errors;
    EXPECT_NE(ending.output.find("has been coded"), std::string::npos) << ending.output;
    // Only the second step of the scripted round sends a name ending in ".ERR", as the comparison
    // minds case. The expected wording follows from the lines that RecoveryRound loses, {2, 3} and
    // {4, 0}, so the two have to change together. The notice goes to the standard error although
    // the run succeeds.
    if (file.ends_with(".ERR")) {
        EXPECT_EQ(ending.errors, "kwikup: Correction for TOOL.ZIP: 2 lines of parts 2 and 4 has been coded\n");
        EXPECT_NE(ending.output.find("KWIKUP   Correction for TOOL.ZIP: 2 lines of parts 2 and 4 has been coded"),
                  std::string::npos)
            << ending.output;
    }
}

// One way through RecoveryRound. `name` becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct RoundCase {
    std::string name;
    FrontEnd frontEnd;
    // Where the sender keeps the original and where it saves the report that comes back.
    std::string original;
    // One case saves the report in another directory than the original, the other beside it and in
    // upper case; the original has to be found either way.
    std::string report;
};

class RecoveryRound : public ::testing::TestWithParam<RoundCase> {};

// Upload, lines lost in transit, the receiver's report, the sender's kwikup answering it
// with a correction, and the receiver's file whole again.
TEST_P(RecoveryRound, TheReceiverGetsTheFileBackFromTheAnswerToItsReport) {
    // 20000 bytes make four parts at the default part size, so parts 2 and 4 stand for one in the
    // middle and the last.
    const RoundCase& round = GetParam();
    TwoStations stations;
    writeFile(stations.sender / "format.def", askingForReports);
    const std::string bytes = randomBytes(20000, 7);
    writeFile(stations.sender / round.original, bytes);

    round.frontEnd(stations, "SB ALL@EU", round.original, "A tool");
    // Loses two code lines: the fourth of part 2 and the first of part 4. The counts and part
    // numbers checked further down come from these two pairs.
    stations.deliver({{2, 3}, {4, 0}});
    const Ending decoded = stations.runSevenplusAtReceiver({"tool"});
    // 11 is the status expected of the decoder while lines are still missing. It leaves its
    // request for them in tool.err, which the next step hands to the sender.
    ASSERT_EQ(decoded.status, 11) << decoded.output;
    const std::string report = fileContent(stations.receiver / "tool.err");
    ASSERT_TRUE(report.starts_with(" go_text. TOOL.ERR\r\n7PLUS error report: TOOL.ZIP ")) << report;

    writeFile(stations.sender / round.report, report);
    round.frontEnd(stations, "SP QZ0ABC@HOMEBBS", round.report, "The lines you lost");
    // The second run has replaced the first upload, so this is the answer alone.
    const std::string answer = fileContent(stations.sender / "tsthost.in");
    EXPECT_TRUE(answer.starts_with("SP QZ0ABC@HOMEBBS\r\nTOOL.COR 1/X   <KWIKUP\r\n\r\n go_text. TOOL.COR\r\n"))
        << answer;
    // One footer closes the correction and one the info mail; the next check shows that the info
    // mail comes last.
    EXPECT_EQ(countOf(answer, "Please send ERR.files to QZ0XWV@DB0ABC\r\nBest 73's\r\n/EX\r\n"), 2u);
    EXPECT_TRUE(answer.ends_with("Description: The lines you lost\r\n\r\n"
                                 "Please send ERR.files to QZ0XWV@DB0ABC\r\nBest 73's\r\n/EX\r\n"));
    // No part is sent again as a whole: the correction travels as text between go_text and
    // stop_text.
    EXPECT_EQ(answer.find(" go_7+. "), std::string::npos);
    EXPECT_NE(answer.find("\r\nInfo TOOL.COR 7+\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\nCorrection for: TOOL.ZIP\r\n"), std::string::npos) << answer;
    // Both runs add to the same record, so the first upload's entry has to be there still beside
    // the correction's.
    const std::string record = fileContent(stations.sender / "uploads.rec");
    EXPECT_NE(record.find("\tupload\tfile=TOOL.ZIP\tname=tool.zip\tpath=" + (stations.sender / round.original).string() +
                          "\tsize=20000\t"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("\tcorrection\tfile=TOOL.ZIP\t"), std::string::npos) << record;
    // recordField() takes the last entry that has the key, which here is the correction's.
    EXPECT_EQ(recordField(record, "missing"), "2");
    EXPECT_EQ(recordField(record, "parts"), "2,4");

    writeFile(stations.receiver / "answer.txt", answer);
    // The first call takes tool.cor out of the saved mail, the second applies it to what the
    // receiver kept from deliver(), so neither can be left out.
    ASSERT_EQ(stations.runSevenplusAtReceiver({"answer.txt", "-x"}).status, 0);
    const Ending corrected = stations.runSevenplusAtReceiver({"tool.cor"});
    EXPECT_EQ(corrected.status, 0) << corrected.output;
    // Comparing inside EXPECT_TRUE keeps 20000 bytes of binary data out of a failure message.
    EXPECT_TRUE(fileContent(stations.receiver / "tool.zip") == bytes);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheSender, RecoveryRound,
    ::testing::Values(RoundCase{"ThroughTheQuestions", throughTheQuestions, "tool.zip", "mail/tool.err"},
                      RoundCase{"ThroughTheScriptedRun", throughTheScriptedRun, "files/tool.zip", "files/TOOL.ERR"}),
    [](const ::testing::TestParamInfo<RoundCase>& info) { return info.param.name; });

// Whether any file of `watched` is opened or read while `run` runs.
bool anyIsOpened(const std::vector<fs::path>& watched, const std::function<void()>& run) {
    // The kernel queues the events whichever process causes them, so files opened by kwikup's own
    // children count as well. IN_NONBLOCK lets the read below return at once when nothing has
    // happened. Merely asking for a file's size or time with stat() raises no event.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watcher, 0);
    // The watches have to stand before `run` starts, and each path must exist by then. A watch
    // belongs to the file, not its name, so opening it through a link is noticed too.
    for (const fs::path& path : watched)
        EXPECT_GE(::inotify_add_watch(watcher, path.c_str(), IN_OPEN | IN_ACCESS | IN_DONT_FOLLOW), 0) << path;
    run();
    char events[4096];
    const ssize_t got = ::read(watcher, events, sizeof events);
    ::close(watcher);
    // One event is enough for the answer. Deleting a watched file also queues one, so `run` must
    // leave the files in place.
    return got > 0;
}

// Reports a stranger may send, saved from the mail where kwikup is told to answer them:
// none is answered, nothing of the station is read, and tsthost.in stays as it was.
TEST(ScriptedRun, AReportForAnythingButAnUploadOfTheStationIsRefused) {
    TwoStations stations;
    writeFile(stations.sender / "format.def", askingForReports);
    writeFile(stations.sender / "tool.zip", randomBytes(20000, 3));
    // A genuine upload comes first, so that the record holds a true entry whose size and time the
    // forged reports can quote.
    ASSERT_EQ(stations.runKwikup({"--to", "SB ALL@EU", "--file", "tool.zip"}).status, 0);
    const std::string record = fileContent(stations.sender / "uploads.rec");
    ASSERT_EQ(recordField(record, "file"), "TOOL.ZIP") << record;
    const std::string size = recordField(record, "size");
    const std::string time = recordField(record, "time");
    ASSERT_EQ(recordField(record, "lines"), "82");
    // Replaces the genuine upload with a known text, which each refused report below must leave as
    // it is.
    writeFile(stations.sender / "tsthost.in", olderUpload);

    writeFile(stations.sender / "notes.txt", "the operator's private notes\r\n");
    writeFile(stations.sender / ".netrc", "machine x login y password z\r\n");
    writeFile(stations.root / "secret", "a file outside the station\r\n");
    // The link lies in the station but its target does not; the target is what gets watched, as
    // opening the link would open it.
    fs::create_symlink(stations.root / "secret", stations.sender / "pw.txt");
    // These 25 bytes contradict the size=5 that is recorded for the file next. The report for
    // OLD.ZIP agrees with that record, so only a look at the file itself can tell them apart.
    writeFile(stations.sender / "old.zip", "changed since it was sent");
    // An upload of old.zip recorded by an earlier run; the file has changed since.
    std::ofstream(stations.sender / "uploads.rec", std::ios::app)
        << "2027-01-01T08:00:00Z\tupload\tfile=OLD.ZIP\tpath=" << (stations.sender / "old.zip").string()
        << "\tsize=5\ttime=" << time << "\tlines=82\tto=SB ALL\n";

    // `lists` needs its own closing "\r\n" when it is not empty, because the "00" that ends the
    // lists is joined straight to it.
    auto report = [](const std::string& header, const std::string& lists) {
        return " go_text. TOOL.ERR\r\n7PLUS error report: " + header + "\r\n" + lists + "00\r\n stop_text.\r\n";
    };
    // 052 is hexadecimal for the 82 lines asserted above, 5 * 16 + 2.
    const std::string ours = "TOOL.ZIP 052 " + size;
    const std::string stamp = "[" + time + "]\r\n";
    // `refusal` is the bare reason; the loop below adds "kwikup: --file: " in front and the line
    // end behind it before comparing the whole stream.
    struct Forged {
        std::string what;
        std::string report;
        std::string refusal;
    };
    // The rows for TOOL.ZIP start from its true header and time and leave out or alter a piece, so
    // a refusal can be put down to that piece. Part 05, for instance, lies past the end of an
    // upload of four parts.
    const std::vector<Forged> cases = {
        {"a file never sent, no size, no time", report("NOTES.TXT 002", "01\r\n000 FFF\r\n"),
         "the report asks for lines of NOTES.TXT, which this station has not sent"},
        {"a hidden file by the long name", report("NOTES.TXT 002 /.netrc/ 30", "01\r\n000 FFF\r\n" + stamp),
         "the report asks for lines of NOTES.TXT, which this station has not sent"},
        {"a link", report("PW.TXT 002 30", "01\r\n000 FFF\r\n" + stamp),
         "the report asks for lines of PW.TXT, which this station has not sent"},
        {"the template", report("FORMAT.DEF 002 30", "01\r\n000 FFF\r\n" + stamp),
         "the report asks for lines of FORMAT.DEF, which this station has not sent"},
        {"an upload, without size and time", report("TOOL.ZIP 052", "01\r\n000 FFF\r\n"),
         "the report for TOOL.ZIP lacks the size and time of the upload"},
        {"an upload, without time", report(ours, "01\r\n000 FFF\r\n"),
         "the report for TOOL.ZIP lacks the time of the upload"},
        {"an upload, another time", report(ours, "01\r\n000 FFF\r\n[1234]\r\n"),
         "the report asks for TOOL.ZIP of another size, time or part than sent"},
        {"an upload, another size", report("TOOL.ZIP 052 3162000", "01\r\n000 FFF\r\n" + stamp),
         "the report asks for TOOL.ZIP of another size, time or part than sent"},
        {"an upload, no lines", report(ours, stamp), "the report for TOOL.ZIP asks for no lines"},
        {"an upload, lines past its end", report(ours, "05\r\n000 FFF\r\n" + stamp),
         "the report asks for lines that TOOL.ZIP does not have"},
        {"an upload changed since", report("OLD.ZIP 052 5", "01\r\n000 FFF\r\n" + stamp),
         "OLD.ZIP has changed or gone since it was sent from " + (stations.sender / "old.zip").string()},
        {"a damaged report",
         " go_text. TOOL.ERR\r\n7PLUS error report: " + ours + "\r\n01\r\n000 FFF\r\n" + stamp +
             "00\r\nCRC 0000\r\n stop_text.\r\n",
         "the error report in mail/tool.err is damaged or does not read"},
    };
    // tool.zip is watched although it was really sent: even for a known upload, the report has to
    // be turned down before the file is opened.
    const std::vector<fs::path> watched = {stations.sender / "notes.txt", stations.sender / ".netrc",
                                           stations.root / "secret", stations.sender / "tool.zip",
                                           stations.sender / "old.zip"};
    for (const Forged& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(stations.sender / "mail/tool.err", c.report);
        // Declared outside the lambda, which fills it by reference, so that the checks after the
        // watch can read it.
        Ending ending;
        EXPECT_FALSE(anyIsOpened(watched, [&] {
            ending = stations.runKwikup({"--to", "SP DB0XYZ@DB0XYZ", "--file", "mail/tool.err", "--description", "x"});
        }));
        EXPECT_EQ(ending.status, 3) << ending.errors;
        EXPECT_EQ(ending.errors, "kwikup: --file: " + c.refusal + "\n");
        EXPECT_EQ(fileContent(stations.sender / "tsthost.in"), olderUpload);
        // No job files may remain either: the refusal comes without leaving a batch behind.
        for (const char* job : {"dummy1.bat", "dummy2.txt", "0"}) EXPECT_FALSE(fs::exists(stations.sender / job)) << job;
    }
}

TEST(ScriptedRun, APartSizeMakesPartsOfThatSizeThatDecodeBack) {
    TwoStations stations;
    writeFile(stations.sender / "format.def", askingForReports);
    const std::string bytes = randomBytes(20000, 8);
    writeFile(stations.sender / "tool.zip", bytes);
    const Ending ending = stations.runKwikup({"--to", "SB ALL@EU", "--file", "tool.zip", "--part-size", "2000"});
    ASSERT_EQ(ending.status, 0) << ending.errors;
    // 2000 bytes hold 28 lines of 71 bytes: the head and stop lines and 26 code lines.
    const std::string upload = fileContent(stations.sender / "tsthost.in");
    // At 7plus's 62 file bytes a code line, 26 lines carry 1612 bytes. Twelve parts would hold
    // 19344 of the 20000 bytes, so 13 are needed.
    EXPECT_EQ(countOf(upload, " go_7+. "), 13u);
    EXPECT_EQ(countOf(upload, " of 013 TOOL.ZIP     0020000 "), 13u);
    // 01A is hexadecimal for the 26 code lines of a part.
    EXPECT_EQ(countOf(upload, " 01A (7PLUS v2.2)"), 13u);

    writeFile(stations.receiver / "capture.txt", upload);
    ASSERT_EQ(stations.runSevenplusAtReceiver({"capture.txt", "-x"}).status, 0);
    ASSERT_EQ(stations.runSevenplusAtReceiver({"tool"}).status, 0);
    EXPECT_TRUE(fileContent(stations.receiver / "tool.zip") == bytes);
}

TEST(ScriptedRun, ChosenPartsAreSentAgainAloneAndCompleteTheFile) {
    TwoStations stations;
    writeFile(stations.sender / "format.def", askingForReports);
    const std::string bytes = randomBytes(20000, 9);
    writeFile(stations.sender / "tool.zip", bytes);
    ASSERT_EQ(stations.runKwikup({"--to", "SB ALL@EU", "--file", "tool.zip"}).status, 0);
    // The receiver is left without parts 2 and 3, the same two that --parts names below.
    stations.deliver({}, {2, 3});

    const Ending ending = stations.runKwikup({"--to", "SP QZ0ABC@HOMEBBS", "--file", "tool.zip", "--parts", "2,3"});
    ASSERT_EQ(ending.status, 0) << ending.errors;
    const std::string upload = fileContent(stations.sender / "tsthost.in");
    EXPECT_EQ(countOf(upload, " go_7+. "), 2u);
    // The heading is filled in from "%O %p/%q" in askingForReports. A part sent alone keeps its
    // number and the full count, 2/4 and not 1/2, which the receiver needs to fit it in with the
    // parts it has.
    EXPECT_TRUE(upload.starts_with("SP QZ0ABC@HOMEBBS\r\ntool.zip 2/4   <KWIKUP\r\n\r\n go_7+. 002 of 004 ")) << upload;
    EXPECT_NE(upload.find("SP QZ0ABC@HOMEBBS\r\ntool.zip 3/4   <KWIKUP\r\n\r\n go_7+. 003 of 004 "), std::string::npos);
    // Each part with its head and its footer, then the info mail.
    EXPECT_EQ(countOf(upload, "SP QZ0ABC@HOMEBBS\r\n"), 3u);
    EXPECT_EQ(countOf(upload, "Best 73's\r\n/EX\r\n"), 3u);

    writeFile(stations.receiver / "again.txt", upload);
    ASSERT_EQ(stations.runSevenplusAtReceiver({"again.txt", "-x"}).status, 0);
    const Ending decoded = stations.runSevenplusAtReceiver({"tool"});
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    EXPECT_TRUE(fileContent(stations.receiver / "tool.zip") == bytes);
}

TEST(ScriptedRun, ConfigureWritesTheDefinitionFileAsTheDialogueDoes) {
    TwoStations stations;
    writeFile(stations.sender / "format.def", askingForReports);
    const Ending ending = stations.runKwikup({"--configure", "73 de QZ0XWV", "Op: Test"});
    EXPECT_EQ(ending.status, 0) << ending.errors;
    EXPECT_EQ(ending.output + ending.errors, "");
    // The destination "SB OLD" becomes an empty line and both footer lines are replaced, while the
    // heading line and the closing /EX stay.
    EXPECT_EQ(fileContent(stations.sender / "format.def"),
              "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\n73 de QZ0XWV\r\nOp: Test\r\n/EX\r\n");
    // format.def is the only entry left, so configuring alone makes neither a record, nor an
    // upload, nor a leftover working file.
    EXPECT_EQ(std::distance(fs::directory_iterator(stations.sender), fs::directory_iterator()), 1);
}

// The rows fill these fields by position, `errors` before `output`, and may stop early; the
// initialisers of the last three fields then apply.
struct EndingCase {
    std::string name;
    std::vector<std::string> options;
    int status;
    // A text on the standard error, and one on the standard output.
    std::string errors;
    std::string output;
    // Changes the station before the run; may give a session to keep while it runs.
    std::function<std::unique_ptr<TmuxSession>(const fs::path& station)> prepare = {};
    // Replaces the whole environment of the run, not single variables, so a row that sets its own
    // has to give the PATH as well.
    std::vector<std::string> environment = bundledPrograms();
    // Whether tsthost.in is made anew; unless given, when the status is 0 and the run uploads.
    std::optional<bool> tsthostMade = {};
};

const std::vector<std::string> toolZip = {"--to", "SB ALL@EU", "--file", "tool.zip"};

// The bundled programs with another COMSPEC.
std::vector<std::string> withComspec(const std::string& comspec) {
    // Relies on COMSPEC being the first entry of bundledPrograms().
    std::vector<std::string> environment = bundledPrograms();
    environment.front() = "COMSPEC=" + comspec;
    return environment;
}

// An interpreter in the station, ./comspec, that runs the batch and then ends with `status`
// whatever the batch did.
void writeInterpreterEndingWith(const fs::path& station, int status) {
    // The batch really runs, with the arguments kwikup passed on, but its result is thrown away.
    // That lets a row set the interpreter's status against what the batch made.
    TmuxSession::writeProgram(station / "comspec", "#!/bin/sh\n'" + binaryDirectory() + "/command' \"$@\"\nexit " +
                                                       std::to_string(status) + "\n");
}

// `options` is taken by value, so the shared toolZip stays unchanged. It extends environments as
// well as command lines.
std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// One row per ending of the scripted run: its status, what it says where, and tsthost.in
// made anew only when the status is 0 and the run uploads.
TEST(ScriptedRun, EachEndingHasItsOwnStatusAndSaysWhyOnStandardError) {
    // The rows do not depend on one another or on their order, since the loop builds a new pair of
    // stations for each.
    const std::vector<EndingCase> cases = {
        // The batch's line without the screen's margin, and a summary a log can keep.
        {"done", toolZip, 0, "",
         "KWIKUP   Program TOOL.ZIP has been coded\r\n1 part and the info mail in tsthost.in, "},
        {"not found", {"--to", "X", "--file", "missing.zip"}, 1, "",
         "MISSING.ZIP is not found,check the name or the path!"},
        {"refused by the encoder", {"--to", "X", "--file", "empty.zip"}, 1,
         "Sorry. Can't encode files with zero filelength!", "",
         [](const fs::path& station) {
             writeFile(station / "empty.zip", "");
             return nullptr;
         }},
        {"wrong command line", {"--to", "X", "--file"}, 2,
         "kwikup: option '--file' needs a value\nUsage: kwikup", ""},
        {"part size the encoder cannot make", with(toolZip, {"--part-size", "40000"}), 2,
         "kwikup: --part-size takes 213 to 36564 bytes, not '40000'\n", ""},
        {"refused name", {"--to", "X", "--file", "a+b.zip"}, 3,
         "kwikup: --file: NO , ; = < > | % + * ? \" IN THE NAME!!\n", ""},
        // Lines the mailbox would obey, or the encoder fill in, in every message.
        {"destination with template codes", {"--to", "SB %O@%p%q%%", "--file", "tool.zip"}, 3,
         "kwikup: --to: 7PLUS FILLS IN %O %o %n %N %p %P %q %Q AND %% IN EVERY PART!!\n", ""},
        {"destination a template marker", {"--to", "@@bottom", "--file", "tool.zip"}, 3,
         "kwikup: --to: 7PLUS READS A LINE BEGINNING WITH @@ AS A TEMPLATE MARKER!!\n", ""},
        {"footer the mailbox obeys", {"--configure", "/ex-files welcome", "73"}, 3,
         "kwikup: --configure: A MAILBOX ENDS THE MESSAGE AT A LINE BEGINNING WITH /EX OR /AB!!\n", ""},
        {"hand-edited footer the mailbox obeys", toolZip, 4,
         "kwikup: LINE 7 OF FORMAT.DEF: A MAILBOX ENDS THE MESSAGE AT A LINE BEGINNING WITH /EX OR /AB!!; configure",
         "",
         [](const fs::path& station) {
             // The number in the expected message counts from the first line: @@top is 1, @@bottom
             // 5, "73" 6 and "/ab" 7. Lower case has to be caught too.
             writeFile(station / "format.def", "@@top\r\n\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\n73\r\n/ab\r\n/EX\r\n");
             return nullptr;
         }},
        {"refused description", with(toolZip, {"--description", std::string(61, 'd')}), 3,
         "kwikup: --description: MAXIMUM 60 CHARS!!\n", ""},
        {"control character", {"--to", "SB \x1b[AALL", "--file", "tool.zip"}, 3,
         "kwikup: --to: a control character cannot be typed into an answer\n", ""},
        // Left out, the character would send tool.zip in its place.
        {"character code page 437 lacks", {"--to", "SB X", "--file", "tool\u20ac.zip", "--description", "the version"}, 3,
         "kwikup: --file: '\u20ac' cannot be typed into an answer: code page 437", "",
         [](const fs::path& station) {
             // The file exists under the very name given, so the refusal comes from the name and
             // not from a file that cannot be found.
             writeFile(station / "tool\u20ac.zip", std::string(4000, 'e'));
             return nullptr;
         }},
        {"description with a character code page 437 lacks", with(toolZip, {"--description", "the \u20ac version"}), 3,
         "kwikup: --description: '\u20ac' cannot be typed into an answer", ""},
        // Parts the file does not make: refused alike whether some or all of them are missing.
        {"parts past the last", with(toolZip, {"--parts", "1-3"}), 3,
         "kwikup: --parts: PARTS 2-3 DO NOT EXIST: THE FILE HAS 1 PART OF 6000 BYTES!!\n", ""},
        {"no such part", with(toolZip, {"--parts", "2"}), 3,
         "kwikup: --parts: PART 2 DOES NOT EXIST: THE FILE HAS 1 PART OF 6000 BYTES!!\n", ""},
        {"file to send no regular file", {"--to", "X", "--file", "fifo.zip"}, 1,
         "'FIFO.ZIP' is a named pipe (FIFO), not a file to send. Break.", "",
         [](const fs::path& station) {
             ::mkfifo((station / "fifo.zip").c_str(), 0600);
             // Nobody writes to the pipe, so a program that simply opened it for reading would
             // hang instead of ending with status 1.
             return nullptr;
         }},
        {"short bare name", {"--to", "X", "--file", "t.z"}, 3,
         "kwikup: --file: the bare name 'T.Z' has fewer than four characters\n", ""},
        {"not configured", toolZip, 4, "kwikup: format.def is missing or not whole (File not found)", "",
         [](const fs::path& station) {
             // The loop has already written a good format.def when this runs, so it must be taken
             // away again.
             fs::remove(station / "format.def");
             return nullptr;
         }},
        {"definition file no regular file", toolZip, 4,
         "kwikup: format.def is a named pipe (FIFO), not a file; remove it and configure with F2 or --configure", "",
         [](const fs::path& station) {
             // mkfifo() fails on a name that exists, so the file written by the loop has to go
             // first.
             fs::remove(station / "format.def");
             ::mkfifo((station / "format.def").c_str(), 0600);
             return nullptr;
         }},
        {"already running", toolZip, 5,
         "KWIKUP is already running in this directory; try again when that run has ended.", "",
         [](const fs::path& station) {
             // The session is returned so that the loop keeps it, and the first kwikup with it,
             // alive while the second one runs. Waiting for its opening screen makes sure that it
             // is up before then.
             auto first = std::make_unique<TmuxSession>("sh");
             startInShell(*first, kwikup(), station);
             EXPECT_TRUE(first->waitForText("press F2"));
             return first;
         }},
        {"interpreter not found", toolZip, 7,
         "kwikup: the command interpreter that COMSPEC names, '/nonexistent/command', was not found\n", "",
         {},
         {"COMSPEC=/nonexistent/command", "PATH=" + binaryDirectory() + ":/usr/bin:/bin"}},
        {"interpreter not started", toolZip, 7,
         "kwikup: the command interpreter that COMSPEC names, '/dev/null', could not be started: Illegal function call\n",
         "", {}, {"COMSPEC=/dev/null", "PATH=" + binaryDirectory() + ":/usr/bin:/bin"}},
        {"an answer of 255 characters", {"--to", std::string(255, 'D'), "--file", "tool.zip"}, 0, "",
         "has been coded"},
        {"an answer of 256 characters", {"--to", std::string(256, 'D'), "--file", "tool.zip"}, 3,
         "kwikup: --to: an answer holds at most 255 characters\n", ""},
        {"a description of 256 characters", with(toolZip, {"--description", std::string(256, 'd')}), 3,
         "kwikup: --description: an answer holds at most 255 characters\n", ""},
        {"the highest control character", with(toolZip, {"--description", "a\x1f b"}), 3,
         "kwikup: --description: a control character cannot be typed into an answer\n", ""},
        {"configured and run", with({"--configure", "73 de QZ0XWV", "Op: Test"}, toolZip), 0, "",
         "KWIKUP   Program TOOL.ZIP has been coded"},
        // Runs whose tsthost.in is not this run's upload, though the interpreter made one or
        // ended with 0: an earlier run left the same upload, or the encoder made nothing.
        {"encoder failed after an earlier upload of the same", toolZip, 1, "", "could not be coded",
         [](const fs::path& station) {
             // A full run with the bundled programs and the same arguments as toolZip, so a whole
             // upload of this very file lies in tsthost.in before the run under test.
             const std::string earlier = "cd '" + station.string() + "' && env COMSPEC='" + binaryDirectory() +
                                         "/command' PATH='" + binaryDirectory() + ":/usr/bin:/bin' '" + kwikup() +
                                         "' --to 'SB ALL@EU' --file tool.zip >/dev/null";
             EXPECT_EQ(std::system(earlier.c_str()), 0);
             // Now the encoder fails while the interpreter reports 0. Neither that status nor the
             // upload already lying there may count as success.
             TmuxSession::writeProgram(station / "7plus", "#!/bin/sh\nexit 1\n");
             writeInterpreterEndingWith(station, 0);
             return nullptr;
         },
         with(withComspec("./comspec"), {"KWIKUP_ENCODER=./7plus"})},
        {"an empty upload", toolZip, 1, "", "has been coded",
         [](const fs::path& station) {
             // Makes an empty file and ends with 0, so the batch sees no failure and tsthost.in is
             // made anew; kwikup still has to end with 1.
             TmuxSession::writeProgram(station / "7plus", "#!/bin/sh\n: > TOOL.upl\n");
             return nullptr;
         },
         with(bundledPrograms(), {"KWIKUP_ENCODER=./7plus"}), true},
        {"the batch ended with a failure", toolZip, 1, "", "has been coded",
         [](const fs::path& station) {
             // The opposite of the failing encoder: the upload is made, but the interpreter's own
             // status is 1 and that decides.
             writeInterpreterEndingWith(station, 1);
             return nullptr;
         },
         withComspec("./comspec"), true},
        {"help", {"--help"}, 0, "", "Exit status:\n"},
        {"version", {"--version"}, 0, "", "kwikup 1."},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoStations stations;
        writeFile(stations.sender / "format.def", askingForReports);
        writeFile(stations.sender / "tool.zip", "a file to send");
        writeFile(stations.sender / "tsthost.in", olderUpload);
        // Runs after the usual files are written, so that a row can remove or replace them.
        std::unique_ptr<TmuxSession> kept = c.prepare ? c.prepare(stations.sender) : nullptr;
        // Read only now, because a row's preparation may itself have made an upload.
        const std::string tsthostBefore = fileContent(stations.sender / "tsthost.in");
        std::vector<std::string> words{kwikup()};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const Ending ending = stations.runDetached(stations.sender, words, c.environment);
        EXPECT_EQ(ending.status, c.status) << ending.output << ending.errors;
        // A row without an error text demands that the standard error stay empty; otherwise the
        // text need only occur somewhere in it.
        if (c.errors.empty()) {
            EXPECT_EQ(ending.errors, "");
        } else {
            EXPECT_NE(ending.errors.find(c.errors), std::string::npos) << ending.errors;
        }
        EXPECT_NE(ending.output.find(c.output), std::string::npos) << ending.output;
        // The ten spaces are the margin of the full-screen display, which the scripted output must
        // not carry.
        EXPECT_EQ(ending.output.find("          KWIKUP"), std::string::npos) << ending.output;
        // The count of options sets --help and --version apart: they end with 0 like an upload but
        // stand alone on the command line. "done" has status 0 and four options, so its tsthost.in
        // must change; "help" has one, so it must not.
        const bool uploads = c.tsthostMade.value_or(c.status == 0 && c.options.size() > 1);
        EXPECT_EQ(fileContent(stations.sender / "tsthost.in") == tsthostBefore, !uploads);
        // The job files stay only where the interpreter could not be started to run them.
        for (const std::string name : {"dummy1.bat", "dummy2.txt", "0", "TOOL.upl"})
            EXPECT_EQ(fs::exists(stations.sender / name), c.status == 7 && name != "0" && name != "TOOL.upl") << name;
    }
}

}  // namespace
}  // namespace kwikup::e2e
