#include "ProgramSearch.h"

#include "BatchText.h"
#include "platform/DosPath.h"
#include "platform/DosPattern.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {

namespace {

bool isRegularFile(const std::string& hostPath) {
    struct stat status {};
    return ::stat(hostPath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isExecutableFile(const std::string& hostPath) {
    return isRegularFile(hostPath) && ::access(hostPath.c_str(), X_OK) == 0;
}

std::vector<std::string> listDirectory(const std::string& directory) {
    std::vector<std::string> entries;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return entries;
    while (const dirent* entry = ::readdir(listing)) entries.emplace_back(entry->d_name);
    ::closedir(listing);
    return entries;
}

// The entries spelt as `fileName` without regard to case: the exact spelling first, then
// the others in byte order.
std::vector<std::string> spellingsOf(const std::vector<std::string>& entries, std::string_view fileName) {
    std::vector<std::string> spellings;
    for (const std::string& entry : entries) {
        if (sameWord(entry, fileName)) spellings.push_back(entry);
    }
    std::sort(spellings.begin(), spellings.end(), [&](const std::string& a, const std::string& b) {
        return (a == fileName) != (b == fileName) ? a == fileName : a < b;
    });
    return spellings;
}

std::optional<FoundProgram> findInDirectory(const std::string& directory, std::string_view fileName) {
    const bool withExtension = fileName.find('.') != std::string_view::npos;
    std::vector<std::string> entries = listDirectory(directory);
    std::string prefix = directory == "." ? "" : directory.back() == '/' ? directory : directory + "/";
    struct Candidate {
        std::string fileName;
        bool batch;
    };
    std::vector<Candidate> candidates;
    if (withExtension) {
        std::string_view extension = fileName.substr(fileName.rfind('.') + 1);
        candidates.push_back({std::string(fileName), sameWord(extension, "BAT")});
    } else {
        candidates.push_back({std::string(fileName), false});
        candidates.push_back({std::string(fileName) + ".COM", false});
        candidates.push_back({std::string(fileName) + ".EXE", false});
        candidates.push_back({std::string(fileName) + ".BAT", true});
    }
    for (const Candidate& candidate : candidates) {
        for (const std::string& spelling : spellingsOf(entries, candidate.fileName)) {
            std::string hostPath = prefix + spelling;
            if (candidate.batch ? isRegularFile(hostPath) : isExecutableFile(hostPath)) {
                // A program in the current directory is named as such, not looked up.
                return FoundProgram{prefix.empty() ? "./" + hostPath : hostPath, candidate.batch};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<FoundProgram> findProgram(std::string_view name, const std::vector<std::string>& searchPath) {
    std::size_t cut = name.find_last_of("\\/:");
    std::string fileName;
    try {
        DosName checked = parseDosName(cut == std::string_view::npos ? name : name.substr(cut + 1));
        if (checked.components.size() != 1 || checked.components.front().empty()) return std::nullopt;
        fileName = checked.components.front();
        if (cut != std::string_view::npos) {
            std::string directory = resolveDosName(name.substr(0, cut + 1));
            return findInDirectory(directory.empty() ? "." : directory, fileName);
        }
    } catch (const BadDosName&) {
        return std::nullopt;
    }
    if (std::optional<FoundProgram> found = findInDirectory(".", fileName)) return found;
    for (const std::string& directory : searchPath) {
        if (std::optional<FoundProgram> found = findInDirectory(directory, fileName)) return found;
    }
    return std::nullopt;
}

}  // namespace kwikup
