/*
 * Finds the command interpreter installed with the running program and publishes it through
 * COMSPEC and PATH.
 */
#include "platform/BundledPrograms.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace kwikup {

namespace {

// The error code overload makes a missing or unreadable path count as no program instead of
// throwing.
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
    // Folds ".." textually: "/opt/bin" with "../lib/command" gives "/opt/lib/command".
    std::filesystem::path interpreter = (directory / interpreterFromProgram).lexically_normal();
    if (!isProgram(interpreter)) interpreter = directory / "command";
    // Without a runnable interpreter, neither variable is touched.
    if (!isProgram(interpreter)) return;
    ::setenv("COMSPEC", interpreter.c_str(), 1);
    const char* path = std::getenv("PATH");
    const std::string searched = path == nullptr ? directory.string() : directory.string() + ":" + path;
    ::setenv("PATH", searched.c_str(), 1);
}

}  // namespace kwikup
