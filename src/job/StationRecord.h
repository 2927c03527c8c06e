#pragma once

#include "ground/RunState.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwikup {

// Why the file to send, when it holds an error report, is not answered: the report is
// damaged, or asks for a file, size, time or lines that no upload of the station's record
// has, or the original has changed or gone since. Nothing for a file that holds no report,
// and for a report the station answers, which `answer` then describes when given.
std::optional<std::string> refusalOfReport(std::string_view name, std::optional<AnsweredReport>* answer = nullptr);

// Sets `answeredReport` for the file to send.
void examineFileToSend(RunState& state);

// What the job's programs are told beyond our environment: the encoder the operator
// installed (KWIKUP_ENCODER, empty for none), which the interpreter runs for the command
// 7plus, and the original whose correction the encoder makes (KWIKUP_ORIGINAL; empty when
// the job answers no report, so that a report is then answered not at all).
std::vector<std::string> jobEnvironment(const RunState& state);

// Adds the job just made to the station's record: the upload, or the correction; nothing
// for a file gone since. False, with errno set, when the entry could not be written.
bool recordJob(const RunState& state);

// What the run says when it answers a report: "Correction for TOOL.ZIP: 12 lines of parts 2
// and 4 has been coded".
std::string correctionCodedText(const AnsweredReport& answer);

}  // namespace kwikup
