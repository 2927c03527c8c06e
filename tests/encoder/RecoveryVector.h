#pragma once

#include "EncoderTest.h"
#include "platform/LetterCase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kwikup::testing {

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the case `name` of the recovery vectors (in/, args, out/, stdout, rc, deleted,
// mtimes) in a fresh directory in the vectors' time zone, and expects what the real program
// did there, with DOS line ends in its text files, our own banner and the texts `mended`
// (what the real program prints, and what we print instead): the same exit code
// and output, the files of out/ made (names without regard to case; the metafile, the index
// and the decoded file byte for byte) and no others, the files of `deleted` removed and no
// others, the times of `mtimes` given.
inline void expectRecoveryVector(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& mended = {}) {
    namespace fs = std::filesystem;
    const std::string base = "recovery/" + name;
    StationDirectory directory;
    for (const auto& entry : fs::directory_iterator(std::string(SEVENPLUS_VECTORS) + "/" + base + "/in")) {
        std::string file = entry.path().filename();
        writeInputIn(directory, file, vectorFile(base + "/in/" + file));
    }
    std::map<std::string, std::string> before;
    for (const std::string& file : filesIn(directory)) before[file] = directory.read(file).value_or("");

    std::string printed;
    int code = sevenplus::runSevenplus(linesOf(vectorFile(base + "/args")),
                                       [&](std::string_view text) { printed += text; });
    EXPECT_EQ(code, std::stoi(vectorFile(base + "/rc"))) << name << "\n" << printed;
    std::string expected = vectorFile(base + "/stdout");
    const std::string genuineBanner = "[7+ v2.25/LFN (20000320), (C) DG1BBQ]";
    expected.replace(expected.find(genuineBanner), genuineBanner.size(), "[7PLUS v2.2 encoder and decoder of kwikup]");
    for (const auto& [theirs, ours] : mended) {
        std::size_t at = expected.find(theirs);
        EXPECT_NE(at, std::string::npos) << name << ": " << theirs;
        if (at != std::string::npos) expected.replace(at, theirs.size(), ours);
    }
    EXPECT_EQ(printed, withCrLf(expected)) << name;

    std::map<std::string, std::string> made;
    for (const std::string& file : filesIn(directory)) {
        std::string content = directory.read(file).value_or("");
        if (!before.contains(file) || before[file] != content) made[lowerCased(file)] = content;
    }
    const std::string caseDirectory = std::string(SEVENPLUS_VECTORS) + "/" + base;
    auto listed = [&](const std::string& list) {
        return fs::exists(caseDirectory + "/" + list) ? linesOf(vectorFile(base + "/" + list))
                                                      : std::vector<std::string>{};
    };
    std::map<std::string, std::time_t> times;
    for (const std::string& line : listed("mtimes")) times[line.substr(0, line.find('\t'))] = vectorTime;
    if (fs::exists(caseDirectory + "/out")) {
        for (const auto& entry : fs::directory_iterator(caseDirectory + "/out")) {
            std::string file = entry.path().filename();
            auto found = made.find(lowerCased(file));
            if (found == made.end()) {
                ADD_FAILURE() << name << ": " << file << " not written";
                continue;
            }
            bool bytes = file.ends_with(".7mf") || file.ends_with(".7ix") || times.contains(file);
            std::string expectedContent = vectorFile(base + "/out/" + file);
            EXPECT_TRUE(found->second == (bytes ? expectedContent : withCrLf(expectedContent))) << name << ": " << file;
            made.erase(found);
        }
    }
    for (const auto& [file, content] : made) ADD_FAILURE() << name << ": " << file << " written unexpectedly";
    std::vector<std::string> deleted = listed("deleted");
    for (const auto& [file, content] : before) {
        bool gone = !directory.exists(file);
        EXPECT_EQ(gone, std::find(deleted.begin(), deleted.end(), file) != deleted.end()) << name << ": " << file;
    }
    for (const auto& [file, time] : times) {
        struct stat status {};
        EXPECT_EQ(::stat((directory.path() / file).c_str(), &status), 0) << name << ": " << file;
        EXPECT_EQ(status.st_mtime, time) << name << ": " << file;
    }
}

}  // namespace kwikup::testing
