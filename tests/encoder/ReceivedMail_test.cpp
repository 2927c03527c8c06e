/*
 * Checks that received mail can neither plant a file under a harmful name nor replace one that
 * isn't the program's to replace. receivedNameOf is tested alone first; then a table of cases runs
 * the whole program over extraction, decoding and correction. Helpers build the parts, reports and
 * correction files directly from a job or a damage record, which allows names and contents that
 * don't belong together. Each case lists the directory before the run and what may be new or
 * changed after it, and everything else must stay as it was.
 */
#include "encoding/Encoding.h"
#include "recovery/Reports.h"
#include "station/ReceivedNames.h"

#include "EncoderTest.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace kwikup::testing {
namespace {

namespace fs = std::filesystem;
using sevenplus::NameFault;

TEST(ReceivedNameTest, TakesHarmlessNamesAndRefusesOrRenamesTheOthers) {
    struct Case {
        std::string wanted;
        std::string fallback;
        std::string name;
        NameFault fault;
    };
    // A program name is refused outright and gives an empty name, while hidden, template and
    // station names get an underscore in front. For .def the dot is replaced too, since _tool.DEF
    // would still end like a template. A name that isn't plain gives way to the fallback, which
    // passes the same checks: 7plus.bat is refused there as well, and format.def becomes
    // _format_def while the fault stays notPlain. With no fallback the name is empty.
    const std::vector<Case> cases = {
        {"tool.zip", "", "tool.zip", NameFault::none},
        {"7plus.bat", "", "", NameFault::program},
        {"7Plus.Com", "", "", NameFault::program},
        {"7PLUS.EXE", "", "", NameFault::program},
        {"7plus", "", "", NameFault::program},
        {"dummy1.com", "", "", NameFault::program},
        {"Error.Bat", "", "", NameFault::program},
        {"7plus.bat.txt", "", "7plus.bat.txt", NameFault::none},
        {".bash_profile", "", "_.bash_profile", NameFault::hidden},
        {"tool.DEF", "", "_tool_DEF", NameFault::templateFile},
        {"Format.Def", "", "_Format_Def", NameFault::stationFile},
        {"TSTHOST.IN", "", "_TSTHOST.IN", NameFault::stationFile},
        {"Uploads.Rec", "", "_Uploads.Rec", NameFault::stationFile},
        {"dummy1.bat", "", "", NameFault::program},
        {"dummy2.txt", "", "_dummy2.txt", NameFault::stationFile},
        {"format.$$$", "", "_format.$$$", NameFault::stationFile},
        {"Mailbox.cfg", "", "_Mailbox.cfg", NameFault::stationFile},
        {"OUTBOX", "", "_OUTBOX", NameFault::stationFile},
        {"../x.zip", "x.zip", "x.zip", NameFault::notPlain},
        {"../x.zip", "7plus.bat", "", NameFault::program},
        {"../x.zip", "format.def", "_format_def", NameFault::notPlain},
        {"a\x1b[2Jb", "", "", NameFault::notPlain},
    };
    for (const Case& c : cases) {
        sevenplus::ReceivedName received = sevenplus::receivedNameOf(c.wanted, c.fallback);
        EXPECT_EQ(received.name, c.name) << c.wanted;
        EXPECT_EQ(received.fault, c.fault) << c.wanted;
    }
    EXPECT_EQ(sevenplus::nameNotice(sevenplus::receivedNameOf(".profile")),
              "'.profile' would be a hidden file: written as '_.profile' instead.");
    EXPECT_EQ(sevenplus::nameNotice(sevenplus::receivedNameOf("dummy1.exe")),
              "'dummy1.exe': the command interpreter would run a file of this name in place of kwikup's batch.\n"
              "Not written.");
}

// The parts of `bytes` as a stranger's program may send them: any long name and 8.3 name,
// `linesPerPart` code lines a part; each part ends with CR LF.
std::vector<std::string> partsOf(const std::string& longName, const std::string& headerName, const std::string& bytes,
                                 unsigned linesPerPart = sevenplus::defaultLinesPerPart) {
    // The names are set by hand instead of derived from a file, so that the long name and the 8.3
    // name can disagree, as 7plus.com and TOOL.ZIP do in one case.
    sevenplus::EncodingJob job;
    job.names.original = longName;
    job.names.headerName = headerName;
    // Without a dot find gives npos, and the whole header name becomes the stem.
    job.names.dosStem = lowerCased(headerName.substr(0, headerName.find('.')));
    job.plan = sevenplus::planParts(bytes.size(), linesPerPart);
    // The same timestamp stands in correctionFrom and recordNamed, so that parts, corrections and
    // reports agree on it.
    job.timestamp = 0x5C216000;
    std::vector<std::string> parts;
    // Parts count from 1, and the plan tells which slice of the bytes belongs to each.
    for (unsigned part = 1; part <= job.plan.parts; ++part) {
        std::string text;
        sevenplus::encodePart(job, part,
                              std::string_view(bytes).substr(static_cast<std::size_t>(job.plan.offsetOfPart(part)),
                                                             static_cast<std::size_t>(job.plan.bytesInPart(part))),
                              text);
        parts.push_back(text);
    }
    return parts;
}

std::string mailOf(const std::string& longName, const std::string& headerName, const std::string& bytes) {
    std::string mail = "From: a stranger\r\n\r\n";
    for (const std::string& part : partsOf(longName, headerName, bytes)) mail += part;
    return mail;
}

// Every entry of the directory: a file by its bytes, a link as "<link:TARGET>", a FIFO as "<fifo>".
std::map<std::string, std::string> entriesOf(const fs::path& directory) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename();
        // The link test has to come first, because is_fifo and readFile follow links. A FIFO must
        // not be read either: opening one without a writer would block the test.
        if (entry.is_symlink()) {
            entries[name] = "<link:" + fs::read_symlink(entry.path()).string() + ">";
        } else if (entry.is_fifo()) {
            entries[name] = "<fifo>";
        } else {
            entries[name] = readFile(entry.path());
        }
    }
    return entries;
}

// The reverse of entriesOf, with the same notation. It returns void because ASSERT_EQ needs that,
// and a failure there leaves only this helper, not the calling test.
void makeEntries(const StationDirectory& directory, const std::map<std::string, std::string>& entries) {
    for (const auto& [name, content] : entries) {
        fs::path path = directory.path() / name;
        if (content.starts_with("<link:")) {
            // "<link:" takes 6 characters and ">" one, so "<link:mine.txt>" with 15 characters
            // yields the 8 of mine.txt. The target need not exist, which is how the dangling links
            // are made.
            fs::create_symlink(content.substr(6, content.size() - 7), path);
        } else if (content == "<fifo>") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            directory.write(name, content);
        }
    }
}

// Complete lines with CR LF, so that an extracted or decoded copy can be compared byte for byte.
const std::string payload = "@echo off\r\ntouch planted\r\n";

// A partial output of TOOL.ZIP: line 1 of part 2 never came. Made by decoding here.
struct PartialOutput {
    // The parts it was decoded from.
    std::map<std::string, std::string> parts;
    // What the decoder left behind, by name: metafile, index and error report.
    std::map<std::string, std::string> files;
};

PartialOutput partialOutputOf(const std::string& bytes) {
    StationDirectory scratch;
    std::vector<std::string> parts = partsOf("tool.zip", "TOOL.ZIP", bytes, 20);
    std::string damaged = parts[1];
    std::size_t line1 = damaged.find("\r\n", damaged.find("\r\n") + 2) + 2;
    // Any character but A becomes A, and A becomes B, so the line surely changes.
    damaged[line1 + 10] = damaged[line1 + 10] == 'A' ? 'B' : 'A';
    damaged[line1 + 20] = damaged[line1 + 20] == 'A' ? 'B' : 'A';
    PartialOutput partial{{{"tool.p01", parts[0]}, {"tool.p02", damaged}}, {}};
    makeEntries(scratch, partial.parts);
    std::string printed;
    // Exit code 11 is the expected outcome, as one line is unusable. The check is an EXPECT
    // because an ASSERT can't stand in a function that returns a value.
    EXPECT_EQ(sevenplus::runSevenplus({"tool"}, [&](std::string_view text) { printed += text; }), 11) << printed;
    for (const char* name : {"tool.7mf", "tool.7ix", "tool.err"})
        partial.files[name] = scratch.read(name).value_or("<missing>");
    return partial;
}

// A correction for TOOL.ZIP made from `original`, listing line 1 of part 2, which is
// missing, and line 2, which the partial output holds.
std::string correctionFrom(const std::string& original) {
    // The record must describe the same file as partsOf does, in header name, size, lines per part
    // and timestamp.
    sevenplus::DamageRecord record;
    record.headerName = "TOOL.ZIP";
    record.size = static_cast<std::uint32_t>(original.size());
    record.linesPerPart = 20;
    record.timestamp = 0x5C216000;
    record.missing = {21, 22};
    auto source = [&](std::uint32_t line) {
        std::string bytes = original.substr(std::size_t{line} * 62, 62);
        bytes.resize(62, '\0');
        return bytes;
    };
    sevenplus::CorrectionSet set =
        sevenplus::correctionFiles(record, source, record.timestamp, {}, sevenplus::defaultCorrectionLimit);
    return withCrLf(set.files.front().second);
}

struct HostileMail {
    std::string what;
    // What the directory holds besides the mail, `mail.7pl`.
    std::map<std::string, std::string> before;
    // Left empty where the case brings its input in `before`; no mail.7pl is written then.
    std::string mail;
    std::vector<std::string> words;
    int exitCode;
    std::string message;
    // The entries that are new or changed afterwards; every other one stays as it was.
    std::map<std::string, std::string> written;
};

using ReceivedMailTest = EncoderTest;

TEST_F(ReceivedMailTest, AHostileMailPlantsNothingOnAnyRoad) {
    // The payload is framed by the go and stop lines. Of an info block only the payload is
    // written, but a report block is written whole, which is why the expected contents differ.
    auto infoBlock = [](const std::string& name) {
        return "Msg #1\r\n go_info. " + name + "\r\n" + payload + " stop_info.\r\n";
    };
    auto reportBlock = [](const std::string& words) {
        return " go_text. " + words + "\r\n" + payload + " stop_text.\r\n";
    };
    const std::string original = randomBytes(2400, 50);
    std::string foreign = original;
    foreign[21 * 62 + 5] = static_cast<char>(foreign[21 * 62 + 5] ^ 1);
    foreign[22 * 62 + 5] = static_cast<char>(foreign[22 * 62 + 5] ^ 1);
    const PartialOutput partial = partialOutputOf(original);
    const std::string forgedPart = partsOf("tool.zip", "TOOL.ZIP", foreign, 20)[1];
    const std::string genuinePart = partsOf("tool.zip", "TOOL.ZIP", original, 20)[1];
    // insert keeps a name that is already there, so a case's own file would win over one from the
    // partial output.
    auto withPartial = [&](std::map<std::string, std::string> files) {
        files.insert(partial.files.begin(), partial.files.end());
        return files;
    };
    const std::string forged = "forged or foreign correction may have come: nothing is written.";
    // A record whose header name is chosen freely, for reports and indexes that point at a hidden
    // name or out of the directory.
    auto recordNamed = [](const std::string& headerName) {
        sevenplus::DamageRecord record;
        record.headerName = headerName;
        record.size = 2400;
        record.linesPerPart = 20;
        record.timestamp = 0x5C216000;
        record.missing = {21};
        return record;
    };
    const std::string hiddenReport = withCrLf(sevenplus::errorReportText(recordNamed(".PROFILE")));
    const std::string escapingReport = withCrLf(sevenplus::errorReportText(recordNamed("../TOOL.ZIP")));

    // Exit code 10 goes with a refused name or target, 5 with a line that contradicts one held,
    // and 7 with a report that names no file of the directory. A renamed or numbered file still
    // gives 0. The two genuine cases at the end are the counterpart of the forged ones: the same
    // route must still complete the file when the lines agree.
    const std::vector<HostileMail> cases = {
        // Extraction.
        {"-x: 7plus.bat from an info block", {}, infoBlock("7plus.bat"), {"mail.7pl", "-x"}, 10,
         "'7plus.bat': the command interpreter would run a file of this name in place of 7plus.\r\nNot written.", {}},
        {"-x: 7PLUS.BAT from a report block, -y", {}, reportBlock("7PLUS.BAT x.ERR"), {"mail.7pl", "-x", "-y"}, 10,
         "in place of 7plus.", {}},
        {"-x: the batch's own program", {}, infoBlock("DUMMY1.COM"), {"mail.7pl", "-x"}, 10,
         "in place of kwikup's batch.", {}},
        {"-x: what the terminal sends", {{"tsthost.in", "my upload\r\n"}}, infoBlock("TSTHOST.IN"),
         {"mail.7pl", "-x", "-y"}, 0,
         "'tsthost.in' is one of kwikup's station files: written as '_tsthost.in' instead.",
         {{"_tsthost.in", payload}}},
        {"-x: the template", {{"format.def", "template\r\n"}}, infoBlock("FORMAT.DEF"), {"mail.7pl", "-x"}, 0,
         "written as '_format_def' instead.", {{"_format_def", payload}}},
        {"-x: a template beside a file", {}, reportBlock("NOTES.DEF x.ERR"), {"mail.7pl", "-x"}, 0,
         "'notes.def' would be taken by 7plus as a template: written as '_notes_def' instead.",
         {{"_notes_def", reportBlock("NOTES.DEF x.ERR")}}},
        {"-x: a taken name gets the next number", {{"notes.txt", "mine\r\n"}, {"notes.i01", "mine too\r\n"}},
         infoBlock("NOTES.TXT"), {"mail.7pl", "-x"}, 0, "notes.i02", {{"notes.i02", payload}}},
        {"-x: -y replaces no ordinary file", {{"tool.zip", "mine\r\n"}}, infoBlock("TOOL.ZIP"),
         {"mail.7pl", "-x", "-y"}, 0,
         "'tool.zip' exists and is no file 7plus wrote: -y does not replace it, the block takes a numbered name.",
         {{"tool.zip", "mine\r\n"}, {"tool.i01", payload}}},
        {"-x: -y replaces what 7plus wrote", {{"tool.inf", "older\r\n"}, {"tool.i01", "older\r\n"}},
         infoBlock("TOOL.I01"), {"mail.7pl", "-x", "-y"}, 0, "Existing 'tool.i01' overwritten with new file.",
         {{"tool.inf", "older\r\n"}, {"tool.i01", payload}}},
        {"-x: -y replaces no link", {{"tool.inf", "<link:mine.txt>"}, {"mine.txt", "mine\r\n"}}, infoBlock("TOOL.INF"),
         {"mail.7pl", "-x", "-y"}, 0, "-y does not replace it", {{"mine.txt", "mine\r\n"}, {"tool.i01", payload}}},
        {"-x: a dangling link is taken", {{"notes.txt", "<link:nowhere>"}}, infoBlock("NOTES.TXT"),
         {"mail.7pl", "-x"}, 0, "notes.i01", {{"notes.i01", payload}}},
        {"-x: a FIFO is taken", {{"tool.err", "<fifo>"}}, reportBlock("TOOL.ERR"), {"mail.7pl", "-x"}, 0, "tool.e01",
         {{"tool.e01", reportBlock("TOOL.ERR")}}},
        {"-x: no part over a link", {{"tool.p02", "<link:mine.txt>"}, {"mine.txt", "mine\r\n"}}, forgedPart,
         {"mail.7pl", "-x"}, 10,
         "'tool.p02' exists and is no file: not replaced.", {}},
        // Plain decoding and -sysop.
        {"decoding 7PLUS.BAT, -y", {}, mailOf("7PLUS.BAT", "7PLUS.BAT", payload), {"mail.7pl", "-y"}, 10,
         "'7PLUS.BAT': the command interpreter would run a file of this name in place of 7plus.\r\nNot written. Break.",
         {}},
        {"-sysop: a long name of a program", {}, mailOf("7plus.com", "TOOL.ZIP", payload), {"mail.7pl", "-sysop"}, 10,
         "'7plus.com': the command interpreter would run", {}},
        {"decoding a login script", {}, mailOf(".bash_profile", "_BASH_PR", payload), {"mail.7pl"}, 0,
         "'.bash_profile' would be a hidden file: written as '_.bash_profile' instead.",
         {{"_.bash_profile", payload}}},
        {"decoding a hidden 8.3 name", {}, mailOf(".FORWARD", ".FORWARD", payload), {"mail.7pl"}, 0,
         "'.FORWARD' would be a hidden file: written as '_.FORWARD' instead.", {{"_.FORWARD", payload}}},
        {"decoding a template", {}, mailOf("upload.def", "UPLOAD.DEF", payload), {"mail.7pl", "-y"}, 0,
         "written as '_upload_def' instead.", {{"_upload_def", payload}}},
        {"decoding a station file, -y", {{"tsthost.in", "my upload\r\n"}}, mailOf("tsthost.in", "TSTHOST.IN", payload),
         {"mail.7pl", "-y"}, 0, "written as '_tsthost.in' instead.", {{"_tsthost.in", payload}}},
        {"decoding onto a dangling link", {{"notes.txt", "<link:nowhere>"}}, mailOf("notes.txt", "NOTES.TXT", payload),
         {"mail.7pl"}, 10, "'notes.txt' exists and is not replaced. Break.", {}},
        {"decoding onto a FIFO", {{"notes.txt", "<fifo>"}}, mailOf("notes.txt", "NOTES.TXT", payload), {"mail.7pl"},
         10, "'notes.txt' exists and is not replaced. Break.", {}},
        // Correction runs: a part or a correction file whose line contradicts one held.
        {"-c with a forged part", withPartial({{"tool.p02", forgedPart}}), "", {"tool.p02", "-c"}, 5,
         "'tool.p02': line 2 of part 2 differs from the line already held. Break.\r\nA " + forged, {}},
        {"a forged part beside the metafile", withPartial({{"tool.p02", forgedPart}}), "", {"tool", "-k"}, 5, forged,
         {}},
        {"a forged correction file", withPartial({{"tool.cor", correctionFrom(foreign)}}), "", {"tool.cor", "-k"}, 5,
         forged, {}},
        {"a forged correction file beside the parts decoded",
         [&] {
             // Starts from the parts instead of the partial output, so the run decodes first and
             // then meets the forged correction. The partial output it leaves must equal the one
             // made in the scratch directory.
             std::map<std::string, std::string> files = partial.parts;
             files["tool.cor"] = correctionFrom(foreign);
             return files;
         }(),
         "", {"tool", "-k"}, 5, "'tool.cor': line 2 of part 2 differs", partial.files},
        // The files named by a stranger's report, and a report written again from an index.
        {"correction files of a hidden name", {{"tool.err", hiddenReport}, {".profile", original}}, "", {"tool.err"},
         7, "'tool.err' names no file of this directory. Break.", {}},
        {"correction files outside the directory", {{"tool.err", escapingReport}}, "", {"tool.err"}, 7,
         "'tool.err' names no file of this directory. Break.", {}},
        {"a report written again under a hidden name",
         {{"tool.7ix", sevenplus::indexBytes(recordNamed(".PROFILE"))}}, "", {"tool.7ix"}, 0,
         "'.err' would be a hidden file: written as '_.err' instead.",
         {{"_.err", withCrLf(sevenplus::errorReportText(recordNamed(".PROFILE")))}}},
        {"the genuine part fills the gap", withPartial({{"tool.p02", genuinePart}}), "", {"tool.p02", "-c"}, 0,
         "Correction successful! 'tool.zip', 2400 bytes.", {{"tool.zip", original}}},
        {"the genuine correction file fills the gap", withPartial({{"tool.cor", correctionFrom(original)}}), "",
         {"tool.cor"}, 0, "Correction successful!", {{"tool.zip", original}}},
    };
    for (const HostileMail& c : cases) {
        SCOPED_TRACE(c.what);
        StationDirectory directory;
        makeEntries(directory, c.before);
        if (!c.mail.empty()) directory.write("mail.7pl", c.mail);
        // Taken after the mail is written and before the run, so that the mail itself must stay
        // unchanged too.
        std::map<std::string, std::string> expected = entriesOf(directory.path());
        ProgramRun result = run(c.words);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.printed;
        EXPECT_NE(result.printed.find(c.message), std::string::npos) << result.printed;
        std::map<std::string, std::string> after = entriesOf(directory.path());
        // Overwrites or adds, so a listed entry may be a new file or a replaced one.
        for (const auto& [name, content] : c.written) expected[name] = content;
        // A whole correction takes the place of the partial output.
        if (c.exitCode == 0 && c.before.contains("tool.7mf")) {
            // Only the metafile and the index go; tool.err, the part and the correction file are
            // still expected.
            expected.erase("tool.7mf");
            expected.erase("tool.7ix");
        }
        // Named, so that a binary file's difference does not fill the screen.
        std::set<std::string> names;
        // The union of both sides, so that a file planted and a file lost are both noticed.
        for (const auto& entries : {after, expected}) {
            for (const auto& [name, content] : entries) names.insert(name);
        }
        // contains comes first because operator[] would insert an absent name and hide the
        // difference.
        for (const std::string& name : names)
            EXPECT_TRUE(after.contains(name) && expected.contains(name) && after[name] == expected[name]) << name;
    }
}

}  // namespace
}  // namespace kwikup::testing
