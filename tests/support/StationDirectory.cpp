/*
 * Makes a new temporary directory the current one while the object lives, then returns to the
 * previous one and deletes it with its contents. The current directory belongs to the whole
 * process, so nested objects must end in reverse order.
 */
#include "support/StationDirectory.h"

#include "support/TemporaryRoot.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace kwikup::testing {

namespace fs = std::filesystem;

StationDirectory::StationDirectory() : previous(fs::current_path()) {
    std::string pattern = (temporaryRoot() / "kwikup-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the string holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory = pattern;
    // Open to all, so that a test's child process without root's rights can work in it.
    fs::permissions(directory, fs::perms::all);
    fs::current_path(directory);
}

StationDirectory::~StationDirectory() {
    std::error_code ignored;
    // Goes back first, so that the process does not stand in a directory being deleted. The error
    // code keeps a failure here from throwing out of the destructor.
    fs::current_path(previous, ignored);
    // Tests may leave read-only files and directories behind.
    for (const auto& entry : fs::recursive_directory_iterator(directory, ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(directory, ignored);
}

void StationDirectory::write(const std::string& name, const std::string& content) const {
    std::ofstream out(directory / name, std::ios::binary);
    out << content;
}

void StationDirectory::writeProgram(const std::string& name, const std::string& content) const {
    write(name, content);
    fs::permissions(directory / name, fs::perms::owner_all);
}

std::optional<std::string> StationDirectory::read(const std::string& name) const {
    std::ifstream in(directory / name, std::ios::binary);
    // A missing file gives nullopt, an empty one an empty string.
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool StationDirectory::exists(const std::string& name) const { return fs::exists(directory / name); }

bool StationDirectory::empty() const { return fs::is_empty(directory); }

}  // namespace kwikup::testing
