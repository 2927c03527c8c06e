/*
 * Lists the host files that a DOS name with wildcards stands for. The name is split into a
 * directory, mapped to a host path, and a last part, checked by the DOS name rules. Each entry of
 * the directory is then tested against that part, name against name and extension against
 * extension, and the matches are sorted.
 */
#include "platform/files/DosPattern.h"

#include "platform/LetterCase.h"
#include "platform/files/DosPath.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace kwikup {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// One part, name or extension, of a pattern against the same part of a name.
bool matchesPart(std::string_view pattern, std::string_view text) {
    // matched[j]: the pattern read so far matches the first j characters of the text.
    std::vector<bool> matched(text.size() + 1, false);
    matched[0] = true;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char p = pattern[i];
        bool onlyQuestionMarksLeft = pattern.find_first_not_of('?', i) == std::string_view::npos;
        std::vector<bool> next(text.size() + 1, false);
        for (std::size_t j = 0; j <= text.size(); ++j) {
            if (p == '*') {
                // The star takes nothing (matched[j]) or one character more than it already had
                // (next[j - 1]), so j must run upwards.
                next[j] = matched[j] || (j > 0 && next[j - 1]);
            } else if (j > 0 && matched[j - 1] && (p == '?' || upperCased(p) == upperCased(text[j - 1]))) {
                next[j] = true;
            }
            // A question mark at the end of its part may stand for nothing.
            if (p == '?' && onlyQuestionMarksLeft && j == text.size() && matched[j]) next[j] = true;
        }
        matched = std::move(next);
    }
    return matched[text.size()];
}

struct NameParts {
    std::string_view name;
    std::string_view extension;
};

NameParts splitAtLastDot(std::string_view fileName) {
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return {fileName, {}};
    return {fileName.substr(0, dot), fileName.substr(dot + 1)};
}

// The pattern part as DOS takes it: its characters checked as a name's, wildcards apart,
// and its extension cut to three characters.
std::string checkedPattern(std::string_view pattern) {
    // parseDosName refuses wildcards, so a letter takes the place of each. The lengths stay equal,
    // and the cut carries over: "*.TEXT" is checked as "x.TEXT", comes back as "x.TEX" and gives
    // "*.TEX".
    std::string stand(pattern);
    std::replace(stand.begin(), stand.end(), '*', 'x');
    std::replace(stand.begin(), stand.end(), '?', 'x');
    DosName checked = parseDosName(stand);
    if (checked.components.size() != 1) throw BadDosName(failure::badFileName);
    return std::string(pattern.substr(0, checked.components.front().size()));
}

bool isDirectory(const std::string& path) {
    // lstat does not follow links, so a link to a directory is listed like a file.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool hasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool matchesDosPattern(std::string_view pattern, std::string_view hostName) {
    NameParts patternParts = splitAtLastDot(pattern);
    NameParts nameParts = splitAtLastDot(hostName);
    return matchesPart(patternParts.name, nameParts.name) &&
           matchesPart(patternParts.extension, nameParts.extension);
}

std::vector<std::string> findMatchingFiles(std::string_view name) {
    std::size_t cut = name.size();
    while (cut > 0 && !isSeparator(name[cut - 1]) && !(cut == 2 && name[1] == ':')) --cut;
    // A name that is empty or ends in a separator leaves an empty pattern here, which throws
    // before the directory is looked at.
    std::string pattern = checkedPattern(name.substr(cut));
    std::string_view directoryName = name.substr(0, cut);
    std::string directory = directoryName.empty() ? "." : resolveFileName(directoryName);
    // Matches in the working directory come out as bare names, without "./" in front.
    std::string prefix = directory == "." ? "" : directory.back() == '/' ? directory : directory + "/";

    std::vector<std::string> found;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return found;
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view entryName = entry->d_name;
        if (entryName.empty() || entryName.front() == '.' || !matchesDosPattern(pattern, entryName)) continue;
        std::string path = prefix + std::string(entryName);
        if (!isDirectory(path)) found.push_back(std::move(path));
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace kwikup
