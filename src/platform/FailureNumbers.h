#pragma once

#include <cstdint>

namespace kwikup {

// The failure numbers of the system, as the DOS runtime numbered them. The text files
// raise them, and so do the outside programs' names and files.
namespace failure {
inline constexpr std::uint16_t illegalFunctionCall = 5;
inline constexpr std::uint16_t outOfMemory = 7;
inline constexpr std::uint16_t outOfStringSpace = 14;
inline constexpr std::uint16_t deviceFault = 25;
inline constexpr std::uint16_t badFileNameOrNumber = 52;
inline constexpr std::uint16_t fileNotFound = 53;
inline constexpr std::uint16_t badFileMode = 54;
inline constexpr std::uint16_t fileAlreadyOpen = 55;
inline constexpr std::uint16_t deviceIoError = 57;
inline constexpr std::uint16_t diskFull = 61;
inline constexpr std::uint16_t inputPastEndOfFile = 62;
inline constexpr std::uint16_t badFileName = 64;
inline constexpr std::uint16_t tooManyFiles = 67;
inline constexpr std::uint16_t deviceUnavailable = 68;
inline constexpr std::uint16_t permissionDenied = 70;
inline constexpr std::uint16_t diskNotReady = 71;
inline constexpr std::uint16_t diskMediaError = 72;
inline constexpr std::uint16_t pathFileAccessError = 75;
inline constexpr std::uint16_t pathNotFound = 76;
// First number of the program's own internal failures, which the trap never takes.
inline constexpr std::uint16_t firstInternal = 256;
}  // namespace failure

}  // namespace kwikup
