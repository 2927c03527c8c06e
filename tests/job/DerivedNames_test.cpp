/*
 * Checks how the typed file name is turned into three names: the whole name in upper case, the
 * base name after the last separator, and the upload name. The table runs each input through
 * deriveBaseName and then deriveUploadName on one RunState, as the second works on what the first
 * stored. A last test puts all 256 byte values through upperCase.
 */
#include "job/DerivedNames.h"
#include "support/Failures.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

using testing::failureOf;

struct NameCase {
    std::string typed;
    std::string fileName;
    std::string baseName;
    std::string uploadName;  // empty: deriving it fails
};

TEST(DerivedNames, FromTheTypedName) {
    // The upload name is the base name less its last four characters, whatever they are, plus
    // ".upl": README gives RE.upl and ABCD gives .upl. A.B has three characters, so deriving
    // fails. A drive prefix with no separator after it stays in the base name.
    const NameCase cases[] = {
        {"c:\\progs\\tool.zip", "C:\\PROGS\\TOOL.ZIP", "TOOL.ZIP", "TOOL.upl"},
        {"tool.zip", "TOOL.ZIP", "TOOL.ZIP", "TOOL.upl"},
        {"a:tool.zip", "A:TOOL.ZIP", "A:TOOL.ZIP", "A:TOOL.upl"},
        {"readme", "README", "README", "RE.upl"},
        {"tool.c", "TOOL.C", "TOOL.C", "TO.upl"},
        {"abcd", "ABCD", "ABCD", ".upl"},
        {"c:/progs/tool.zip", "C:/PROGS/TOOL.ZIP", "TOOL.ZIP", "TOOL.upl"},
        {"/home/op/files/My-Tool_v2.1.tar.gz", "/HOME/OP/FILES/MY-TOOL_V2.1.TAR.GZ", "MY-TOOL_V2.1.TAR.GZ",
         "MY-TOOL_V2.1.TA.upl"},
        {"sub/data.bin", "SUB/DATA.BIN", "DATA.BIN", "DATA.upl"},
        {"..\\x/y\\tool.zip", "..\\X/Y\\TOOL.ZIP", "TOOL.ZIP", "TOOL.upl"},
        {"files/", "FILES/", "", ""},
        {"\\\\a\\b\\\\\xe4t\xfc.zip", "\\\\A\\B\\\\\xe4T\xfc.ZIP", "\xe4T\xfc.ZIP", "\xe4T\xfc.upl"},
        {"c:\\dir\\", "C:\\DIR\\", "", ""},
        {"a.b", "A.B", "A.B", ""},
        {"", "", "", ""},
    };
    for (const NameCase& test : cases) {
        RunState state;
        state.fileName = test.typed;
        deriveBaseName(state);
        EXPECT_EQ(state.fileName, test.fileName) << test.typed;
        EXPECT_EQ(state.baseName, test.baseName) << test.typed;
        const auto failure = failureOf([&] { deriveUploadName(state); });
        if (test.uploadName.empty()) {
            EXPECT_EQ(failure, 5) << test.typed;
        } else {
            EXPECT_EQ(failure, 0) << test.typed;
            EXPECT_EQ(state.uploadName, test.uploadName) << test.typed;
        }
    }
}

TEST(DerivedNames, UpperCaseChangesOnlyTheAsciiLetters) {
    std::string every;
    for (int code = 0; code < 256; ++code) every += static_cast<char>(code);
    const std::string upper = upperCase(every);
    ASSERT_EQ(upper.size(), 256u);
    for (int code = 0; code < 256; ++code) {
        // 'a' is 97 and becomes 65; a code such as 0xE4 lies outside a to z and stays.
        const int expected = code >= 'a' && code <= 'z' ? code - 32 : code;
        EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<std::size_t>(code)]), expected) << code;
    }
}

}  // namespace
}  // namespace kwikup
