#pragma once

#include "program/Program.h"
#include "support/EnvironmentVariable.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kwikup::testing {

// The modification time of the inputs the vectors were made from: 2026-01-01 12:00:00 UTC.
inline constexpr std::time_t vectorTime = 1767268800;

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline std::string vectorFile(const std::string& name) { return readFile(std::string(SEVENPLUS_VECTORS) + "/" + name); }

// The Unix build's LF line ends as the DOS build writes them.
inline std::string withCrLf(const std::string& text) {
    std::string converted;
    for (char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

// Bytes as the vectors' inputs are made: byte i is 37 i mod 256.
inline std::string vectorBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((37 * i) % 256);
    return bytes;
}

inline std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Writes an input file with the modification time of the vectors' inputs.
inline void writeInputIn(const StationDirectory& directory, const std::string& name, const std::string& content) {
    directory.write(name, content);
    struct timespec times[2] = {{vectorTime, 0}, {vectorTime, 0}};
    ::utimensat(AT_FDCWD, (directory.path() / name).c_str(), times, 0);
}

inline std::set<std::string> filesIn(const StationDirectory& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
        names.insert(entry.path().filename());
    return names;
}

struct ProgramRun {
    int exitCode = 0;
    std::string printed;
};

// A test in a fresh working directory, in the time zone the vectors were made in.
class EncoderTest : public ::testing::Test {
protected:
    EncoderTest() { ::tzset(); }

    ProgramRun run(const std::vector<std::string>& words) {
        std::string printed;
        int code = sevenplus::runSevenplus(words, [&](std::string_view text) { printed += text; });
        return {code, printed};
    }

    void writeInput(const std::string& name, const std::string& content) const { writeInputIn(station, name, content); }

    void writeTemplate() const { station.write("format.def", vectorFile("format.def")); }

    std::string content(const std::string& name) const { return station.read(name).value_or("<missing>"); }

    // Declared first, so that it goes last: the C library reads the restored TZ again.
    struct TimeZoneReread {
        ~TimeZoneReread() { ::tzset(); }
    } timeZoneReread;
    EnvironmentVariable timeZone{"TZ", "UTC"};
    StationDirectory station;
};

}  // namespace kwikup::testing
