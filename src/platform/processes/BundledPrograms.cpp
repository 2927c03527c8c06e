#include "platform/processes/BundledPrograms.h"

#include "platform/LetterCase.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace kwikup {

namespace {

bool isProgram(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

void offerBundledPrograms(const std::string& interpreterFromProgram) {
    if (std::getenv("COMSPEC") != nullptr) return;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return;
    const std::filesystem::path directory = program.parent_path();
    std::filesystem::path interpreter = (directory / interpreterFromProgram).lexically_normal();
    if (!isProgram(interpreter)) interpreter = directory / "command";
    if (!isProgram(interpreter)) return;
    ::setenv("COMSPEC", interpreter.c_str(), 1);
    const char* path = std::getenv("PATH");
    const std::string searched = path == nullptr ? directory.string() : directory.string() + ":" + path;
    ::setenv("PATH", searched.c_str(), 1);
}

std::optional<std::string> findInstalledEncoder() {
    std::error_code error;
    if (const char* named = std::getenv("KWIKUP_ENCODER"); named != nullptr && *named != '\0') {
        return std::filesystem::absolute(named, error).lexically_normal().string();
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest = path;
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string directory(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty entry or a relative one stands for the current directory, or may.
        if (!directory.empty() && directory.front() == '/' && !sameHostFile(directory, ".")) {
            const std::filesystem::path candidate = std::filesystem::path(directory) / "7plus";
            if (isProgram(candidate)) return candidate.string();
        }
        if (colon == std::string_view::npos) break;
    }
    return std::nullopt;
}

std::vector<std::string> encoderLookalikesHere(const std::optional<std::string>& installed) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        const std::string name = entry.path().filename().string();
        if (installed && sameHostFile(name, *installed)) continue;
        for (std::string_view lookalike : {"7plus", "7plus.com", "7plus.exe", "7plus.bat"}) {
            if (sameWithoutCase(name, lookalike)) found.push_back(name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace kwikup
