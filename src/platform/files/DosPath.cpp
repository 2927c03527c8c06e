#include "platform/files/DosPath.h"

#include "platform/Cp437.h"
#include "platform/LetterCase.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>

namespace kwikup {

namespace {

// The longest full path, drive and root included, that a DOS name may come to.
constexpr std::size_t longestFullPath = 129;
// Characters that DOS keeps out of file names, wildcards included.
constexpr std::string_view forbiddenCharacters = "\"+,:;<=>[]|*?";
constexpr std::size_t extensionLength = 3;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDotComponent(std::string_view component) { return component == "." || component == ".."; }

void checkCharacters(std::string_view path) {
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 32 || forbiddenCharacters.find(c) != std::string_view::npos) {
            throw BadDosName(failure::badFileName);
        }
    }
}

// Checks for a second dot and drops what follows a three-character extension.
std::string cutComponent(std::string_view component) {
    if (isDotComponent(component)) return std::string(component);
    std::size_t dot = component.find('.');
    if (dot == std::string_view::npos) return std::string(component);
    if (component.find('.', dot + 1) != std::string_view::npos) throw BadDosName(failure::badFileName);
    return std::string(component.substr(0, dot + 1 + extensionLength));
}

// The entry of the host directory that answers to the component (hostNameAnswersTo); the
// least in byte order when there are several, so that the choice does not depend on the
// order in which the directory lists them.
std::optional<std::string> findEntryWithoutCase(const std::string& directory, std::string_view component) {
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view entryName = entry->d_name;
        if (hostNameAnswersTo(entryName, component) && (!found || entryName < *found)) found = std::string(entryName);
    }
    ::closedir(listing);
    return found;
}

// The spelling of an existing entry of the host directory that `prefix` names ("" for the
// working directory, otherwise a path ending in "/"): the component's own, otherwise the
// least that matches it without regard to case.
std::optional<std::string> existingSpelling(const std::string& prefix, std::string_view component) {
    std::string exact(component);
    if (isDotComponent(component) || hostEntryExists(prefix + exact)) return exact;
    return findEntryWithoutCase(prefix.empty() ? "." : prefix, component);
}

std::string hostSpelling(const std::string& prefix, const std::string& component) {
    if (component.empty()) return component;
    return existingSpelling(prefix, component).value_or(component);
}

bool directoryOfPathExists(const std::string& hostPath) {
    std::size_t slash = hostPath.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat status {};
    return ::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The failures that a device can report to any request.
std::optional<std::uint16_t> deviceFailureNumber(int error) {
    switch (error) {
    case EIO: return failure::deviceIoError;
    case ENXIO:
    case ENODEV: return failure::deviceUnavailable;
#ifdef ENOMEDIUM
    case ENOMEDIUM: return failure::diskNotReady;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE: return failure::diskMediaError;
#endif
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN: return failure::permissionDenied;
    default: return std::nullopt;
    }
}

std::uint16_t transferFailureNumber(int error) {
    switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return failure::diskFull;
    default: return failure::pathFileAccessError;
    }
}

std::uint16_t openFailureNumber(int error, HostRequest request, const std::string& hostPath) {
    switch (error) {
    case ENOENT:
        if (!directoryOfPathExists(hostPath)) return failure::pathNotFound;
        return request == HostRequest::createFile ? failure::tooManyFiles : failure::fileNotFound;
    case ENOTDIR:
    case ELOOP: return failure::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return failure::pathFileAccessError;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT: return failure::tooManyFiles;
    case ENOMEM: return failure::outOfMemory;
    case ENAMETOOLONG: return failure::badFileName;
    default: return request == HostRequest::openForReading ? failure::fileNotFound : failure::tooManyFiles;
    }
}

}  // namespace

bool hostNameAnswersTo(std::string_view hostName, std::string_view dosName) {
    if (sameWithoutCase(hostName, dosName)) return true;
    if (std::all_of(hostName.begin(), hostName.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return false;
    }
    const std::optional<std::string> shown = cp437OfUtf8(hostName);
    return shown && sameWithoutCase(*shown, dosName);
}

const char* BadDosName::what() const noexcept { return "bad DOS file name"; }

DosName parseDosName(std::string_view name) {
    if (name.empty()) throw BadDosName(failure::badFileNameOrNumber);
    char drive = 'C';
    std::string_view rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        drive = upperCased(name[0]);
        rest = name.substr(2);
    }
    checkCharacters(rest);

    DosName parsed;
    parsed.fromRoot = !rest.empty() && isSeparator(rest.front());
    if (parsed.fromRoot) rest.remove_prefix(1);
    // The full path is the drive, a colon, the root's backslash and the components.
    std::size_t fullLength = 3;
    for (;;) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        parsed.components.push_back(cutComponent(rest.substr(0, end)));
        fullLength += parsed.components.back().size();
        if (end == rest.size()) break;
        ++fullLength;
        rest.remove_prefix(end + 1);
    }
    if (fullLength > longestFullPath) throw BadDosName(failure::badFileName);
    if (drive != 'C') throw BadDosName(failure::deviceUnavailable);
    return parsed;
}

std::string findHostPath(const DosName& name) {
    std::string path = name.fromRoot ? "/" : "";
    for (std::size_t i = 0; i < name.components.size(); ++i) {
        if (i > 0) path += '/';
        path += hostSpelling(path, name.components[i]);
    }
    return path.empty() ? "." : path;
}

std::string resolveDosName(std::string_view name) { return findHostPath(parseDosName(name)); }

std::optional<std::string> findExistingHostPath(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') {
        if (upperCased(name[0]) != 'C') return std::nullopt;
        name.remove_prefix(2);
    }
    std::string path = !name.empty() && isSeparator(name.front()) ? "/" : "";
    // A separator at the end names a directory, as the host has it.
    const bool directoryMeant = !name.empty() && isSeparator(name.back());
    while (!name.empty()) {
        std::size_t end = 0;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        std::string_view component = name.substr(0, end);
        name.remove_prefix(end == name.size() ? end : end + 1);
        // Separators in a row, or one at the end, stand for one.
        if (component.empty()) continue;
        if (!path.empty() && path.back() != '/') path += '/';
        std::optional<std::string> spelling = existingSpelling(path, component);
        if (!spelling) return std::nullopt;
        path += *spelling;
    }
    if (path.empty()) return ".";
    if (directoryMeant && path.back() != '/') {
        path += '/';
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    }
    return path;
}

std::string resolveFileName(std::string_view name) {
    if (std::optional<std::string> existing = findExistingHostPath(name)) return *existing;
    return resolveDosName(name);
}

std::uint16_t failureNumberOfRefusal(int error, HostRequest request, const std::string& hostPath) {
    if (std::optional<std::uint16_t> number = deviceFailureNumber(error)) return *number;
    if (request == HostRequest::transfer) return transferFailureNumber(error);
    return openFailureNumber(error, request, hostPath);
}

}  // namespace kwikup
