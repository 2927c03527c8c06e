#pragma once

#include "EncoderTest.h"
#include "platform/LetterCase.h"

#include <gtest/gtest.h>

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

// Runs the case `name` of the recovery vectors (in/, args, out/, stdout, rc) in a fresh
// directory in the vectors' time zone, and expects what the real program did there, with
// DOS line ends and our own banner: the same exit code and output, the files of out/ made
// (names without regard to case) and no others.
inline void expectRecoveryVector(const std::string& name) {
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
    EXPECT_EQ(printed, withCrLf(expected)) << name;

    std::map<std::string, std::string> made;
    for (const std::string& file : filesIn(directory)) {
        std::string content = directory.read(file).value_or("");
        if (!before.contains(file) || before[file] != content) made[lowerCased(file)] = content;
    }
    for (const auto& entry : fs::directory_iterator(std::string(SEVENPLUS_VECTORS) + "/" + base + "/out")) {
        std::string file = entry.path().filename();
        auto found = made.find(lowerCased(file));
        if (found == made.end()) {
            ADD_FAILURE() << name << ": " << file << " not written";
            continue;
        }
        EXPECT_TRUE(found->second == withCrLf(vectorFile(base + "/out/" + file))) << name << ": " << file;
        made.erase(found);
    }
    for (const auto& [file, content] : made) ADD_FAILURE() << name << ": " << file << " written unexpectedly";
}

}  // namespace kwikup::testing
