#include "platform/files/ReplacementFile.h"

#include "platform/ProcessTable.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kwikup {

namespace {

constexpr std::string_view hiddenPrefix = ".kwikup-";

[[noreturn]] void throwHostError(int error) { throw std::system_error(error, std::generic_category()); }

// When the process started, in clock ticks since the boot; nothing where the host does not
// tell. Together with the process number it names one process: a number used again by a
// later process comes with another start.
std::optional<unsigned long long> startOfProcess(const std::string& process) {
    return processStatField(process, startField);
}

// ".kwikup-" then the process number, its start when the host tells it, and a count.
std::string ownHiddenPrefix() {
    static const std::string prefix = [] {
        std::string name = std::string(hiddenPrefix) + std::to_string(::getpid()) + "-";
        if (std::optional<unsigned long long> start = startOfProcess("self")) name += std::to_string(*start) + "-";
        return name;
    }();
    return prefix;
}

// The numbers of a hidden name, as many as it has; none for any other name.
std::vector<unsigned long long> numbersOf(std::string_view fileName) {
    if (!fileName.starts_with(hiddenPrefix)) return {};
    fileName.remove_prefix(hiddenPrefix.size());
    std::vector<unsigned long long> numbers;
    for (;;) {
        unsigned long long number = 0;
        auto [rest, error] = std::from_chars(fileName.data(), fileName.data() + fileName.size(), number);
        if (error != std::errc() || rest == fileName.data()) return {};
        numbers.push_back(number);
        fileName.remove_prefix(static_cast<std::size_t>(rest - fileName.data()));
        if (fileName.empty()) return numbers;
        if (fileName.front() != '-') return {};
        fileName.remove_prefix(1);
    }
}

// The mode and group of the regular file at `replaced`, given to the file open as `descriptor`.
void takeAttributesOf(int descriptor, const std::string& replaced) {
    struct stat old {};
    if (::lstat(replaced.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
    // The group first: changing it may clear mode bits. Either may be refused (a group the
    // user is not in); the file then keeps what it was made with.
    [[maybe_unused]] int grouped = ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
    [[maybe_unused]] int moded = ::fchmod(descriptor, old.st_mode & 0777);
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& destination) {
    const std::size_t slash = destination.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
    // The count goes on from file to file, so that a program making many files tries each
    // name of its own once rather than all the ones it has taken before.
    static unsigned long nextCount = 0;
    for (;;) {
        path = directory + ownHiddenPrefix() + std::to_string(nextCount++);
        handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (handle >= 0) return;
        if (errno != EEXIST) throwHostError(errno);
    }
}

ReplacementFile::~ReplacementFile() {
    if (handle >= 0) ::close(handle);
    if (!placed) ::unlink(path.c_str());
}

void ReplacementFile::close() {
    if (handle < 0) return;
    const int closed = ::close(handle);
    handle = -1;
    if (closed != 0) throwHostError(errno);
}

void ReplacementFile::renameOnto(const std::string& destination) {
    if (handle < 0) {
        renameReplacing(path, destination);
    } else {
        takeAttributesOf(handle, destination);
        if (::rename(path.c_str(), destination.c_str()) != 0) throwHostError(errno);
    }
    placed = true;
}

void ReplacementFile::takePlaceOf(const std::string& destination) {
    close();
    renameOnto(destination);
}

int ReplacementFile::releaseDescriptor() {
    const int released = handle;
    handle = -1;
    return released;
}

void renameReplacing(const std::string& from, const std::string& to) {
    if (int own = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); own >= 0) {
        takeAttributesOf(own, to);
        ::close(own);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) throwHostError(errno);
}

bool isLeftoverReplacementName(const std::string& fileName) {
    const std::vector<unsigned long long> numbers = numbersOf(fileName);
    // The process number and a count; or the number, the start and a count.
    if (numbers.size() != 2 && numbers.size() != 3) return false;
    const std::string process = std::to_string(numbers[0]);
    if (numbers[0] == 0 || numbers[0] > 0x7FFFFFFF) return false;
    if (::kill(static_cast<pid_t>(numbers[0]), 0) != 0 && errno == ESRCH) return true;
    if (numbers.size() == 2) return false;
    const std::optional<unsigned long long> start = startOfProcess(process);
    return start && *start != numbers[1];
}

void removeLeftoverReplacementFiles(const std::string& directory) noexcept {
    try {
        DIR* listing = ::opendir(directory.c_str());
        if (listing == nullptr) return;
        std::vector<std::string> leftovers;
        while (const dirent* entry = ::readdir(listing)) {
            if (isLeftoverReplacementName(entry->d_name)) leftovers.emplace_back(entry->d_name);
        }
        ::closedir(listing);
        for (const std::string& name : leftovers) {
            const std::string hostPath = directory + "/" + name;
            struct stat status {};
            if (::lstat(hostPath.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::unlink(hostPath.c_str());
        }
    } catch (...) {
    }
}

}  // namespace kwikup
