/*
 * Checks how the names around an encoded file are derived from the name the user gave: the
 * original name, the 8.3 name for the header, the stem of the part files, and the upload and
 * template names. deriveFileNames works on a bare name, so baseNameOf strips the path first;
 * uploadNameOf and templateNameOf get the name as given, because parts of its path can survive in
 * their results.
 */
#include "format/FileNames.h"

#include <gtest/gtest.h>

namespace kwikup::sevenplus {
namespace {

TEST(SevenplusFileNames, DeriveHeaderStemAndUploadNames) {
    struct Case {
        std::string given;
        std::string original;
        std::string headerName;
        std::string dosStem;
        std::string uploadName;
    };
    // The header takes eight characters of stem and three of the last extension in capitals, with
    // other characters as underscores. The upload name drops the last four characters, whatever
    // they are: README gives RE.upl and ABCD gives .upl. The shorter A.B and x. use the DOS stem
    // instead. A directory is dropped, but a bare C: stays. The literals are split after \x7F and
    // \x8E because the B that follows is a hex digit and would join the escape.
    const std::vector<Case> cases = {
        {"TOOL.ZIP", "TOOL.ZIP", "TOOL.ZIP", "tool", "TOOL.upl"},
        {"C:\\PROGS\\TOOL.ZIP", "TOOL.ZIP", "TOOL.ZIP", "tool", "TOOL.upl"},
        {"C:TOOL.ZIP", "TOOL.ZIP", "TOOL.ZIP", "tool", "C:TOOL.upl"},
        {"/home/op/files/My-Tool_v2.1.tar.gz", "My-Tool_v2.1.tar.gz", "MY-TOOL_.GZ", "my-tool_",
         "My-Tool_v2.1.ta.upl"},
        {"SUB/DATA.BIN", "DATA.BIN", "DATA.BIN", "data", "DATA.upl"},
        {"..\\x/tool.zip", "tool.zip", "TOOL.ZIP", "tool", "tool.upl"},
        {"tool.zip", "tool.zip", "TOOL.ZIP", "tool", "tool.upl"},
        {"README", "README", "README", "readme", "RE.upl"},
        {"TOOL.C", "TOOL.C", "TOOL.C", "tool", "TO.upl"},
        {"ABCD", "ABCD", "ABCD", "abcd", ".upl"},
        {"A.B", "A.B", "A.B", "a", "a.upl"},
        {"LongFileName.Extension", "LongFileName.Extension", "LONGFILE.EXT", "longfile", "LongFileName.Exten.upl"},
        {"my file+v2 (1).zip", "my file+v2 (1).zip", "MY_FILE_.ZIP", "my_file_", "my file+v2 (1).upl"},
        {"my.file.tar.gz", "my.file.tar.gz", "MY_FILE_.GZ", "my_file_", "my.file.ta.upl"},
        {".profile", ".profile", ".PRO", "", ".pro.upl"},
        {"x.", "x.", "X", "x", "x.upl"},
        {"A\x7F"
         "B.TXT",
         "A\x7F"
         "B.TXT",
         "A_B.TXT", "a_b",
         "A\x7F"
         "B.upl"},
        {"\x8E"
         "BER.TXT",
         "\x8E"
         "BER.TXT",
         "_BER.TXT", "_ber",
         "\x8E"
         "BER.upl"},
    };
    for (const Case& c : cases) {
        FileNames names = deriveFileNames(baseNameOf(c.given));
        EXPECT_EQ(names.original, c.original) << c.given;
        EXPECT_EQ(names.headerName, c.headerName) << c.given;
        EXPECT_EQ(names.dosStem, c.dosStem) << c.given;
        EXPECT_FALSE(names.originalCut) << c.given;
        EXPECT_EQ(uploadNameOf(c.given, names), c.uploadName) << c.given;
    }
}

TEST(SevenplusFileNames, RecordTheSpellingOnDiskWhenTheNameMatchedItWithoutRegardToCase) {
    struct Case {
        std::string given;
        std::string hostPath;
        std::string recorded;
    };
    // Only the last component is compared: C:\PROGS\TOOL.ZIP matches /progs/Tool.Zip and takes its
    // spelling.
    const std::vector<Case> cases = {
        {"TOOL.ZIP", "TOOL.ZIP", "TOOL.ZIP"},
        {"TOOL.ZIP", "tool.zip", "tool.zip"},
        {"/HOME/OP/FILES/MY-TOOL_V2.1.TAR.GZ", "/home/op/files/My-Tool_v2.1.tar.gz", "My-Tool_v2.1.tar.gz"},
        {"C:\\PROGS\\TOOL.ZIP", "/progs/Tool.Zip", "Tool.Zip"},
        {"sub/DATA.BIN", "sub/DATA.BIN", "DATA.BIN"},
        // Found by the DOS rules' cut of the extension: the name as given.
        {"TOOL.ZIPPED", "tool.zip", "TOOL.ZIPPED"},
    };
    for (const Case& c : cases) EXPECT_EQ(recordedNameOf(c.given, c.hostPath), c.recorded) << c.given;
}

TEST(SevenplusFileNames, CutOriginalNamesLongerThanSixtyBytes) {
    // The extension is cut to three letters first and the stem gets what is left: 56 letters and
    // ".ext" make 60 bytes. Exactly 60 bytes pass uncut.
    std::string stem(70, 's');
    FileNames withExtension = deriveFileNames(stem + ".extension");
    EXPECT_TRUE(withExtension.originalCut);
    EXPECT_EQ(withExtension.original, std::string(56, 's') + ".ext");
    FileNames without = deriveFileNames(stem);
    EXPECT_EQ(without.original, std::string(60, 's'));
    EXPECT_FALSE(deriveFileNames(std::string(60, 'x')).originalCut);
}

TEST(SevenplusFileNames, NamePartFilesAndTemplates) {
    FileNames names = deriveFileNames("TOOL.ZIP");
    // Two hex digits carry the part number, so part 10 is p0a and part 255, the last that fits, is
    // pff.
    EXPECT_EQ(partFileName(names, 1, 1), "tool.7pl");
    EXPECT_EQ(partFileName(names, 1, 3), "tool.p01");
    EXPECT_EQ(partFileName(names, 10, 12), "tool.p0a");
    EXPECT_EQ(partFileName(names, 255, 255), "tool.pff");

    struct Case {
        std::string given;
        std::string templateName;
    };
    for (const Case& c : std::vector<Case>{{"C:\\PROGS\\TOOL.ZIP", "C:\\PROGS\\TOOL.def"},
                                           {"README", "README.def"},
                                           {".\\README", ".\\README.def"},
                                           {"C:\\V1.0\\README", "C:\\V1.0\\README.def"},
                                           {"A.B.C", "A.B.def"}}) {
        EXPECT_EQ(templateNameOf(c.given), c.templateName) << c.given;
    }
}

}  // namespace
}  // namespace kwikup::sevenplus
