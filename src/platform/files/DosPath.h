#pragma once

#include "platform/FailureNumbers.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// A DOS name that breaks the name rules: 52 for an empty name, 64 for a bad one, 68 for a
// drive other than C:.
class BadDosName : public std::exception {
public:
    explicit BadDosName(std::uint16_t number) noexcept : failureNumber(number) {}

    const char* what() const noexcept override;

    std::uint16_t failureNumber;
};

// A DOS name taken apart. Drive C: and the current drive are both the host's root, and
// the current directory is the host's working directory.
struct DosName {
    // The name begins at the root rather than in the current directory.
    bool fromRoot = false;
    // The parts between the separators, in the spelling given, each extension cut to three
    // characters.
    std::vector<std::string> components;
};

// Applies the DOS name rules (forbidden characters, wildcards, a second dot, the extension
// cut, at most 129 characters as a full path) and throws BadDosName for a name that breaks
// them. The host's working directory is not part of the check: a relative name counts as
// if the current directory were the root.
DosName parseDosName(std::string_view name);

// Whether the name of a host directory entry answers to a name as DOS has it: the same
// without regard to letter case, or, for an entry named in UTF-8 as the host names files,
// the same once its characters are taken as the code page 437 codes that show them. The
// name typed at a UTF-8 terminal reaches the batch in code page 437.
bool hostNameAnswersTo(std::string_view hostName, std::string_view dosName);

// The host path of a DOS name, relative to the working directory unless it begins at the
// root. Each component is taken in its exact spelling if the host has that, otherwise as
// the entry of its directory that matches it without regard to letter case, otherwise as
// given, so that a file still to be created gets the spelling it was given.
std::string findHostPath(const DosName& name);

// parseDosName and findHostPath in one.
std::string resolveDosName(std::string_view name);

// The host path of the existing file or directory that a name names by the host's rules:
// directories separated by `/` or `\`, a leading one (after drive C: or not) for the root,
// any length and any character, each component in its exact spelling or else as the entry
// of its directory that matches it without regard to letter case. Nothing when a component
// has no entry, or for a drive other than C:.
std::optional<std::string> findExistingHostPath(std::string_view name);

// The host path of a name as the operator or a batch gives it: the existing entry that it
// names by the host's rules, otherwise its mapping by the DOS rules (resolveDosName), which
// throws BadDosName. Patterns are not names here.
std::string resolveFileName(std::string_view name);

// What the host was asked to do when it refused; the same errno stands for different
// failures in each.
enum class HostRequest {
    openForReading,  // open an existing file to read it
    openForWriting,  // open an existing file to write it
    createFile,      // create a new file
    transfer,        // read, write, cut or close an open file
};

// The DOS failure number of the host's refusal `error` (an errno value) of the request on
// `hostPath`. The path tells a missing file (53) from a missing directory (76).
std::uint16_t failureNumberOfRefusal(int error, HostRequest request, const std::string& hostPath);

}  // namespace kwikup
