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
    // Directories usually carry execute permission too and would pass access() alone, hence the
    // test for a regular file.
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
// those that begin with its first `givenLength` bytes as given (the name typed, before the
// extension the search adds), then the others in byte order. A look-alike in another case
// never goes before the file of the name given.
std::vector<std::string> spellingsOf(const std::vector<std::string>& entries, std::string_view fileName,
                                     std::size_t givenLength = 0) {
    std::vector<std::string> spellings;
    for (const std::string& entry : entries) {
        if (sameWord(entry, fileName)) spellings.push_back(entry);
    }
    const std::string_view given = fileName.substr(0, givenLength);
    auto rank = [&](const std::string& spelling) { return spelling == fileName ? 0 : spelling.starts_with(given) ? 1 : 2; };
    std::sort(spellings.begin(), spellings.end(), [&](const std::string& a, const std::string& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    return spellings;
}

// Whether a name holds no capital letter: the extension the search adds is then tried in
// lower case first, as the programs that write such files spell it.
bool isLowerCaseName(std::string_view name) {
    return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The program named `fileName` in one directory. The name as given is tried first, and its
// DOS form (the extension cut to three characters) only when no entry has that name.
std::optional<FoundProgram> findInDirectory(const std::string& directory, std::string_view fileName,
                                            const std::optional<std::string>& dosFileName) {
    std::vector<std::string> entries = listDirectory(directory);
    std::string prefix = directory == "." ? "" : directory.back() == '/' ? directory : directory + "/";
    struct Candidate {
        std::string fileName;
        bool batch;
        std::size_t givenLength;
    };
    auto candidatesOf = [](std::string_view name) {
        std::vector<Candidate> candidates;
        std::size_t dot = name.rfind('.');
        if (dot != std::string_view::npos) {
            candidates.push_back({std::string(name), sameWord(name.substr(dot + 1), "BAT"), name.size()});
        } else {
            const bool lower = isLowerCaseName(name);
            candidates.push_back({std::string(name), false, name.size()});
            candidates.push_back({std::string(name) + (lower ? ".com" : ".COM"), false, name.size()});
            candidates.push_back({std::string(name) + (lower ? ".exe" : ".EXE"), false, name.size()});
            candidates.push_back({std::string(name) + (lower ? ".bat" : ".BAT"), true, name.size()});
        }
        return candidates;
    };
    std::vector<Candidate> candidates = candidatesOf(fileName);
    if (dosFileName && *dosFileName != fileName && spellingsOf(entries, fileName).empty()) {
        std::vector<Candidate> dosCandidates = candidatesOf(*dosFileName);
        candidates.insert(candidates.end(), dosCandidates.begin(), dosCandidates.end());
    }
    for (const Candidate& candidate : candidates) {
        for (const std::string& spelling : spellingsOf(entries, candidate.fileName, candidate.givenLength)) {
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
    // A colon ends the directory part too: `A:GAME` splits into `A:` and `GAME`.
    std::size_t cut = name.find_last_of("\\/:");
    std::string_view fileName = cut == std::string_view::npos ? name : name.substr(cut + 1);
    if (fileName.empty() || fileName == "." || fileName == ".." || hasWildcards(fileName)) return std::nullopt;
    // Stays empty when the name has no valid DOS form; the search then goes by the host spelling
    // alone.
    std::optional<std::string> dosFileName;
    try {
        DosName checked = parseDosName(fileName);
        if (checked.components.size() == 1) dosFileName = checked.components.front();
    } catch (const BadDosName&) {
    }
    if (cut != std::string_view::npos) {
        std::string directory;
        try {
            // The separator stays on the directory part, so `\GAME` asks for `\` and not for an
            // empty name.
            directory = resolveFileName(name.substr(0, cut + 1));
        } catch (const BadDosName&) {
            return std::nullopt;
        }
        return findInDirectory(directory.empty() ? "." : directory, fileName, dosFileName);
    }
    // All candidates are tried in one directory before the next, so NAME.BAT here wins over
    // NAME.COM on the search path.
    if (std::optional<FoundProgram> found = findInDirectory(".", fileName, dosFileName)) return found;
    for (const std::string& directory : searchPath) {
        if (std::optional<FoundProgram> found = findInDirectory(directory, fileName, dosFileName)) return found;
    }
    return std::nullopt;
}

}  // namespace kwikup
