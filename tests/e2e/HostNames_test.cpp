#include "e2e/Fixtures.h"
#include "e2e/Tmux.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

namespace kwikup::e2e {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

std::string upperCased(std::string text) {
    for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below `directory`, by its path there.
Files filesBelow(const fs::path& directory) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), directory).generic_string()] = contentOf(entry);
    }
    return files;
}

// The screen as one text, the rows padded to 80 columns, so that a line the terminal
// wrapped reads whole.
std::string screenText(const std::vector<std::string>& rows) {
    std::string text;
    for (std::string row : rows) text += row.append(80 - std::min<std::size_t>(row.size(), 80), ' ');
    return text;
}

// kwikup started by the launcher, with the bundled interpreter and encoder, in a station
// beside which the test keeps the operator's other files.
class HostNamesRun {
public:
    HostNamesRun() { session.writeStationFile("format.def", configuredFile); }

    // Puts a file below the directory that holds the station (`station/...` for one in it).
    void placeFile(const std::string& where, const std::string& content) {
        fs::create_directories((session.scratch() / where).parent_path());
        std::ofstream(session.scratch() / where, std::ios::binary) << content;
    }

    // Answers the questions with `fileName` (in which <scratch> stands for the directory
    // that holds the station) and gives the screen once kwikup has ended; the batch ends by
    // showing `batchOutput`.
    std::string runWith(std::string fileName, const std::string& batchOutput = "has been coded") {
        if (std::size_t at = fileName.find("<scratch>"); at != std::string::npos)
            fileName.replace(at, 9, session.scratch().string());
        if (!session.waitForText("press F2")) return "no start screen";
        session.sendKeys({"Enter"});
        if (!answerJobQuestions(session, "SB ALL@EU", fileName, "host names")) return "no questions";
        if (!endJobRunPause(session, batchOutput)) return "no batch output";
        if (session.waitForExit() != 0) return "no end";
        return screenText(session.screen());
    }

    std::string typedName(std::string fileName) const {
        if (std::size_t at = fileName.find("<scratch>"); at != std::string::npos)
            fileName.replace(at, 9, session.scratch().string());
        return upperCased(fileName);
    }

    // What a receiving station's 7plus makes of tsthost.in, saved as a 7plus file in a
    // directory of its own, which goes once the file is whole.
    Files decodedAtAReceivingStation() {
        const fs::path receiver = session.scratch() / "receiver";
        fs::create_directory(receiver);
        fs::copy_file(session.station() / "tsthost.in", receiver / "upload.7pl");
        const std::string decode =
            "cd " + receiver.string() + " && " + binaryDirectory() + "/7plus upload.7pl -k >/dev/null";
        if (std::system(decode.c_str()) != 0) return {};
        Files decoded = filesBelow(receiver);
        fs::remove_all(receiver);
        return decoded;
    }

    TmuxSession session{std::string(KWIKUP_SOURCE_DIR) + "/kwikup", {"KWIKUP_BUILD_DIR=" KWIKUP_BUILD_DIR}};
};

TEST(HostNames, AFileNamedAsTheHostNamesItGoesOutUnderItsOwnName) {
    struct Case {
        std::string where;  // below the directory that holds the station
        std::string typed;
        std::string decodedName;
    };
    const Case cases[] = {
        {"files/My-Tool_v2.1.tar.gz", "<scratch>/files/My-Tool_v2.1.tar.gz", "My-Tool_v2.1.tar.gz"},
        {"station/sub/data.bin", "sub/data.bin", "data.bin"},
        {"files/Tool.zip", "..\\files\\tool.zip", "Tool.zip"},
        {"station/my-tool-v2.tar.gz", "MY-TOOL-V2.TAR.GZ", "my-tool-v2.tar.gz"},
        // Given to the encoder as a file, not as an option.
        {"station/-sb.zip", "-sb.zip", "-sb.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        HostNamesRun run;
        std::string content;
        for (int i = 0; i < 7000; ++i) content += static_cast<char>(i * 13 % 251);
        run.placeFile(c.where, content);
        // An older upload file of the same name beside the file stays as it was.
        const std::string beside = (fs::path(c.where).parent_path() / "TOOL.upl").generic_string();
        if (!c.where.starts_with("station")) run.placeFile(beside, "an older upload file");
        const Files outside = filesBelow(run.session.scratch());

        const std::string screen = run.runWith(c.typed);
        EXPECT_NE(screen.find("KWIKUP   Program " + run.typedName(c.typed) + " has been coded"), std::string::npos)
            << screen;
        Files station = filesBelow(run.session.station());
        for (const char* made : {"error.bat", "format.def", "tsthost.in", "uploads.rec"}) EXPECT_EQ(station.erase(made), 1u) << made;
        // Nothing else is left: no upload file, in the station or beside the file.
        Files before;
        for (const auto& [name, bytes] : outside) {
            if (name.starts_with("station/") && name != "station/format.def") before[name.substr(8)] = bytes;
        }
        EXPECT_EQ(station, before);
        Files afterOutside = filesBelow(run.session.scratch());
        for (const auto& [name, bytes] : outside) {
            if (!name.starts_with("station/")) {
                EXPECT_EQ(afterOutside[name], bytes) << name;
            }
        }
        EXPECT_EQ(run.decodedAtAReceivingStation(), (Files{{c.decodedName, content}}));
    }
}

// A name typed at a UTF-8 terminal reaches the batch and the mail in code page 437; the
// file is found under its UTF-8 name all the same and goes out under it, and the batch
// shows the name as the PC showed it. In tsthost.in every line people read (the titles,
// the info mail) is in code page 437, as the mail's typed text is; the 8.3 name that a DOS
// 7plus takes is ASCII, and only the long-name line, which a Linux 7plus writes to its
// disk, holds the host's UTF-8 name.
TEST(HostNames, AFileNamedInUtf8IsFoundAndGoesOutUnderItsDiskName) {
    HostNamesRun run;
    const std::string content(5000, 'u');
    run.placeFile("station/t\u00f6\u00f6l.zip", content);
    const std::string screen = run.runWith("t\u00f6\u00f6l.zip");
    EXPECT_NE(screen.find("Program T\u00f6\u00f6L.ZIP has been coded"), std::string::npos) << screen;
    const std::optional<std::string> upload = run.session.readStationFile("tsthost.in");
    ASSERT_TRUE(upload.has_value());
    EXPECT_NE(upload->find("\r\nInfo T\x94\x94L.ZIP 7+\r\n"), std::string::npos);
    EXPECT_NE(upload->find("\r\nt\x94\x94l.zip 1/1   <KWIKUP\r\n"), std::string::npos);
    EXPECT_NE(upload->find("\r\n go_7+. 001 of 001 T____L.ZIP "), std::string::npos);
    EXPECT_NE(upload->find("\r\n/t\xc3\xb6\xc3\xb6l.zip///"), std::string::npos);
    // No other line holds UTF-8.
    EXPECT_EQ(upload->find("\xc3\xb6"), upload->find("\r\n/t\xc3\xb6") + 4);
    EXPECT_EQ(upload->find("\xc3\xb6", upload->find("\r\n/t\xc3\xb6") + 8), std::string::npos);
    EXPECT_EQ(run.session.stationFiles(), (std::vector<std::string>{"error.bat", "format.def", "tsthost.in",
                                                                      "t\u00f6\u00f6l.zip", "uploads.rec"}));
    EXPECT_EQ(run.decodedAtAReceivingStation(), (Files{{"t\u00f6\u00f6l.zip", content}}));
}

// A character that code page 437 lacks cannot be typed: it rings the bell and is not
// echoed, as other refused keys, and never turns the answer into another file's name
// behind the operator's back.
TEST(HostNames, ACharacterTheCodePageLacksRingsTheBellAndIsNotTyped) {
    HostNamesRun run;
    run.placeFile("station/tool.zip", std::string(15000, 't'));
    run.placeFile("station/tool\u20ac.zip", std::string(4000, 'e'));
    ASSERT_TRUE(run.session.waitForText("press F2"));
    run.session.sendKeys({"Enter"});
    ASSERT_TRUE(answerPrompt(run.session, "Destination:  ", "SB X"));
    ASSERT_TRUE(run.session.waitForText("Name of the file:  "));
    EXPECT_EQ(run.session.paneFormat("#{window_bell_flag}"), "0");
    run.session.sendText("tool\u20ac");
    ASSERT_TRUE(run.session.waitForText("Name of the file:  tool"));
    EXPECT_TRUE(run.session.waitForScreen(
        [&](const std::vector<std::string>&) { return run.session.paneFormat("#{window_bell_flag}") == "1"; }));
    EXPECT_EQ(run.session.paneFormat("#{cursor_x}"), "24");
}

// The batch lines then run far past a DOS command line's 127 characters; the messages carry
// the name cut to 60 characters, as 7plus cuts it.
TEST(HostNames, AnAnswerOfTheFull255CharactersReachesTheFile) {
    HostNamesRun run;
    const std::string directory = "files/" + std::string(100, 'd') + "/";
    std::string name;
    while (run.session.scratch().string().size() + 1 + directory.size() + name.size() + 7 < 255) name += "Long_Name-";
    name.resize(255 - 7 - directory.size() - 1 - run.session.scratch().string().size());
    name += ".tar.gz";
    const std::string typed = "<scratch>/" + directory + name;
    ASSERT_EQ(run.typedName(typed).size(), 255u);
    run.placeFile(directory + name, std::string(9000, 'k'));
    const std::string screen = run.runWith(typed);
    EXPECT_NE(screen.find("KWIKUP   Program " + run.typedName(typed) + " has been coded"), std::string::npos) << screen;
    EXPECT_EQ(run.session.stationFiles(),
              (std::vector<std::string>{"error.bat", "format.def", "tsthost.in", "uploads.rec"}));
    EXPECT_EQ(run.decodedAtAReceivingStation(), (Files{{name.substr(0, 56) + ".gz", std::string(9000, 'k')}}));
}

TEST(HostNames, AMissingFileByItsAbsolutePathIsReportedAndTheMailRemoved) {
    HostNamesRun run;
    run.placeFile("files/other.zip", "x");
    const std::string screen = run.runWith("<scratch>/files/missing.zip", "is not found");
    EXPECT_NE(screen.find(run.typedName("<scratch>/files/missing.zip") + " is not found,check the name or the path!"),
              std::string::npos)
        << screen;
    EXPECT_EQ(run.session.stationFiles(), (std::vector<std::string>{"error.bat", "format.def"}));
}

TEST(HostNames, AWildcardIsRefusedAndNoJobFileWritten) {
    HostNamesRun run;
    run.session.writeStationFile("a.zip", "a");
    run.session.writeStationFile("OTHER.upl", "another job's upload file");
    ASSERT_TRUE(run.session.waitForText("press F2"));
    run.session.sendKeys({"Enter"});
    ASSERT_TRUE(answerPrompt(run.session, "Destination:  ", "SB ALL"));
    ASSERT_TRUE(answerPrompt(run.session, "Name of the file:  ", "*.zip"));
    ASSERT_TRUE(run.session.waitForText("NO , ; = < > | % + * ? \" IN THE NAME!!"));
    // A key ends the warning's pause and is the first of the next answer.
    run.session.sendText("z");
    ASSERT_TRUE(run.session.waitForScreen([](const std::vector<std::string>& rows) {
        return trimmed(rows[12]) == " Name of the file:  z" && trimmed(rows[13]).empty();
    }));
    // A key typed with the break is dropped: the closing prompt waits for one more.
    run.session.sendKeys({"C-c", "q"});
    ASSERT_TRUE(run.session.waitForText("Hit any key to return to system"));
    EXPECT_FALSE(run.session.waitForExit(std::chrono::milliseconds(700)).has_value());
    run.session.sendKeys({"x"});
    EXPECT_EQ(run.session.waitForExit(), 0);
    EXPECT_EQ(run.session.stationFiles(), (std::vector<std::string>{"OTHER.upl", "a.zip", "format.def"}));
}

}  // namespace
}  // namespace kwikup::e2e
