/*
 * Turns failure numbers into display text by a linear search of a constant table, which both
 * failureText and RunFailure::what() use, so the two agree on the wording.
 */
#include "ground/FailureMessages.h"

#include "ground/RunFailure.h"

#include <array>
#include <utility>

namespace kwikup {

namespace {

// The size must match the rows: a larger one would add rows with number 0 and an empty view, whose
// data() is null.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 19> failureMessages{{
    {failure::illegalFunctionCall, "Illegal function call"},
    {failure::outOfMemory, "Out of memory"},
    {failure::outOfStringSpace, "Out of string space"},
    {failure::deviceFault, "Device fault"},
    {failure::badFileNameOrNumber, "Bad file name or number"},
    {failure::fileNotFound, "File not found"},
    {failure::badFileMode, "Bad file mode"},
    {failure::fileAlreadyOpen, "File already open"},
    {failure::deviceIoError, "Device I/O error"},
    {failure::diskFull, "Disk full"},
    {failure::inputPastEndOfFile, "Input past end of file"},
    {failure::badFileName, "Bad file name"},
    {failure::tooManyFiles, "Too many files"},
    {failure::deviceUnavailable, "Device unavailable"},
    {failure::permissionDenied, "Permission denied"},
    {failure::diskNotReady, "Disk not ready"},
    {failure::diskMediaError, "Disk-media error"},
    {failure::pathFileAccessError, "Path/File access error"},
    {failure::pathNotFound, "Path not found"},
}};

}  // namespace

std::string_view failureText(std::uint16_t failureNumber) {
    for (const auto& [number, text] : failureMessages) {
        if (number == failureNumber) return text;
    }
    return "Unprintable error";
}

// Handing out data() as a C string works only because each text is a whole string literal: it ends
// in a null byte and outlives the exception.
const char* RunFailure::what() const noexcept { return failureText(failureNumber).data(); }

}  // namespace kwikup
