#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kwikup::testing {

// A fresh temporary directory made the working directory for as long as it lives.
class StationDirectory {
public:
    StationDirectory();
    ~StationDirectory();
    StationDirectory(const StationDirectory&) = delete;
    StationDirectory& operator=(const StationDirectory&) = delete;

    const std::filesystem::path& path() const { return directory; }
    void write(const std::string& name, const std::string& content) const;
    // Writes a file that the owner may run, such as a script that stands in for a program.
    void writeProgram(const std::string& name, const std::string& content) const;
    std::optional<std::string> read(const std::string& name) const;
    bool exists(const std::string& name) const;
    bool empty() const;

private:
    std::filesystem::path directory;
    std::filesystem::path previous;
};

}  // namespace kwikup::testing
