#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a run of our 7plus in the inbox came to, read from its exit status and what it
// printed. Pure.
namespace kwikup {

struct SevenplusOutcome {
    enum class Result {
        // The file is whole: decoded, or completed by a correction.
        whole,
        // Lines are missing; 7plus has written the error report.
        incomplete,
        // Not every part has come yet.
        waitingForParts,
        // A file of the decoded file's name is there, or the name was refused: not written.
        notWritten,
        // Anything else: the text says what 7plus said.
        failed,
    };
    Result result = Result::failed;
    // The decoded file's name, as 7plus shows it.
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t linesMissing = 0;
    // 7plus's own words for an outcome other than `whole`: its lines that say why.
    std::string said;
};

SevenplusOutcome readSevenplusOutcome(int exitStatus, std::string_view printed);

}  // namespace kwikup
