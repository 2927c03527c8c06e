#include "job/DerivedNames.h"

#include "platform/FailureNumbers.h"
#include "platform/LetterCase.h"
#include "ground/RunFailure.h"

namespace kwikup {

std::string upperCase(std::string_view text) { return upperCased(text); }

void deriveBaseName(RunState& state) {
    state.fileName = upperCase(state.fileName);
    // On this host "/" separates directories as the backslash does: a slash left in the bare
    // name would put the upload file outside the station directory.
    const auto lastSeparator = state.fileName.find_last_of("\\/");
    state.baseName = lastSeparator == std::string::npos ? state.fileName : state.fileName.substr(lastSeparator + 1);
}

void deriveUploadName(RunState& state) {
    constexpr std::size_t extensionLength = 4;
    if (state.baseName.size() < extensionLength) throw RunFailure(failure::illegalFunctionCall, "deriveUploadName");
    state.uploadName = state.baseName.substr(0, state.baseName.size() - extensionLength) + ".upl";
}

}  // namespace kwikup
