/*
 * Tests the 7plus line formats from the bottom up: the remainder and the base-216 alphabet, then
 * code, header, stop and long-name lines, and last the repair of damaged lines. Round trips show
 * that writing and reading agree, while fixed bytes pin the format itself, since a mistake shared
 * by both directions would survive a round trip. Repair takes a check function as argument, so it
 * serves code lines and header lines alike.
 */
#include "format/Sevenplus.h"

#include "EncoderTest.h"

#include <gtest/gtest.h>

#include <set>

namespace kwikup::sevenplus {
namespace {

TEST(SevenplusCrc, GivesTheKnownRemainders) {
    struct Case {
        std::string bytes;
        std::uint16_t remainder;
    };
    // The remainder is taken without appending zero bits, so "A" stays 0x41. Adding two zero bytes
    // by hand gives 0x31C3, the usual CRC-16/XMODEM value for "123456789". The explicit length 11
    // keeps those zero bytes in the string.
    for (const Case& c :
         std::vector<Case>{{"A", 0x0041}, {"123456789", 0xBEEF}, {std::string("123456789\0\0", 11), 0x31C3}, {"", 0}}) {
        EXPECT_EQ(crcOf(c.bytes), c.remainder) << c.bytes;
    }
}

TEST(SevenplusAlphabet, HasTwoHundredSixteenDigitsThatMapBack) {
    std::set<char> bytes;
    for (unsigned value = 0; value < 216; ++value) {
        char byte = digitByte(value);
        bytes.insert(byte);
        EXPECT_EQ(digitValue(byte), value);
    }
    // A set drops duplicates, so 216 entries prove that no two values share a byte.
    EXPECT_EQ(bytes.size(), 216u);
    EXPECT_EQ(digitByte(0), '\x21');
    // Digits 0 to 8 are 0x21 to 0x29; digit 9 would be '*' (0x2A), which is skipped, so it is
    // 0x2B. The later gaps at 0x7F, 0x91 and 0x93 shift the rest in the same way, up to 0xFC for
    // 215.
    EXPECT_EQ(digitByte(9), '\x2B');
    EXPECT_EQ(digitByte(110), '\x92');
    EXPECT_EQ(digitByte(215), '\xFC');
    for (char outside : {' ', '*', '\x7F', '\x91', '\x93', '\xFD', '\x00'})
        EXPECT_FALSE(digitValue(outside)) << int(outside);
}

// The worked example of the format description: the only code line of 62 vector bytes.
TEST(SevenplusCodeLine, EncodesTheWorkedExample) {
    // 62 bytes are 496 bits, and 64 base-216 digits hold about 496.3, which leaves five of the 69
    // bytes for the line number and the checks.
    std::string line = encodeCodeLine(testing::vectorBytes(62), 0);
    ASSERT_EQ(line.size(), lineLength);
    EXPECT_EQ(line.substr(0, 8), "\x41\x4B\x3C\x21\x62\x5A\x83\xCD");
    EXPECT_EQ(line.substr(64), "\x5C\x34\x21\xB3\x81");
}

TEST(SevenplusCodeLine, DecodesWhatItEncodesAtEveryLineNumber) {
    std::string bytes = testing::randomBytes(62, 7);
    for (unsigned number : {0u, 1u, 81u, 137u, 511u}) {
        std::optional<CodeLine> decoded = decodeCodeLine(encodeCodeLine(bytes, number));
        ASSERT_TRUE(decoded) << number;
        EXPECT_EQ(decoded->lineNumber, number);
        EXPECT_EQ(std::string(decoded->bytes.begin(), decoded->bytes.end()), bytes);
    }
    // The smallest and largest possible contents guard the ends of the conversion to base 216.
    for (const std::string& extreme : {std::string(62, '\0'), std::string(62, '\xFF')}) {
        std::optional<CodeLine> decoded = decodeCodeLine(encodeCodeLine(extreme, 3));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->bytes.begin(), decoded->bytes.end()), extreme);
    }
}

// Either check alone catches a changed byte; a decoder must not take such a line.
TEST(SevenplusCodeLine, RefusesAnyChangedByteAndAnyOtherLength) {
    std::string line = encodeCodeLine(testing::randomBytes(62, 11), 5);
    for (std::size_t at = 0; at < line.size(); ++at) {
        std::string damaged = line;
        // Moving to the next digit, with 215 wrapping to 0, keeps the byte inside the alphabet, so
        // the checks have to refuse the line.
        damaged[at] = digitByte((digitValue(damaged[at]).value() + 1) % 216);
        EXPECT_FALSE(decodeCodeLine(damaged)) << "byte " << at;
    }
    EXPECT_FALSE(decodeCodeLine(line.substr(0, 68)));
    EXPECT_FALSE(decodeCodeLine(line + "!"));
}

TEST(SevenplusHeaderLine, ReadsBackWhatItWrites) {
    HeaderFields fields{2, 3, "TOOL.ZIP", 12000, 82, 82, longNameMarker};
    std::string line = headerLine(fields);
    // The size is decimal, but the two fields after it are hexadecimal: 052 is 82 lines, and 1480
    // is 5248, or 82 times 64.
    EXPECT_EQ(line.substr(0, 62), " go_7+. 002 of 003 TOOL.ZIP     0012000 1480 052 (7PLUS v2.2) ");
    std::optional<HeaderFields> parsed = parseHeaderLine(line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->part, 2u);
    EXPECT_EQ(parsed->parts, 3u);
    EXPECT_EQ(parsed->headerName, "TOOL.ZIP");
    EXPECT_EQ(parsed->size, 12000u);
    EXPECT_EQ(parsed->linesPerPart, 82u);
    // Turns TOOL into TXOL, which still looks like a header, so the refusal must come from the
    // checks.
    line[20] = 'X';
    EXPECT_FALSE(parseHeaderLine(line));
}

TEST(SevenplusStopLine, ReadsPartAndTimestampBack) {
    struct Case {
        StopFields fields;
        std::string text;
    };
    // Part 10 of 12 is written in hexadecimal as P0A/0C. A single part gets .7PL without a count,
    // and reading must turn that back into 1 of 1. The timestamp has no leading zeros.
    for (const Case& c : std::vector<Case>{{{"TOOL", 10, 12, 0x5C216000}, " stop_7+. (TOOL.P0A/0C) [5C216000]"},
                                           {{"F62", 1, 1, 0x210000}, " stop_7+. (F62.7PL) [210000]"},
                                           {{"", 1, 1, 0x279FBF7D}, " stop_7+. (.7PL) [279FBF7D]"}}) {
        std::string line = stopLine(c.fields);
        EXPECT_EQ(line.substr(0, c.text.size()), c.text);
        std::optional<StopInfo> info = parseStopLine(line);
        ASSERT_TRUE(info) << c.text;
        EXPECT_EQ(info->part, c.fields.part);
        EXPECT_EQ(info->parts, c.fields.parts);
        EXPECT_EQ(info->timestamp, c.fields.timestamp);
    }
}

TEST(SevenplusLongNameLine, CarriesNamesUpToSixtyBytes) {
    // The line has the same length for one byte as for sixty, so reading must return the name
    // without whatever fills the rest.
    for (const std::string& name : {std::string("TOOL.ZIP"), std::string(60, 'n'), std::string("a")}) {
        std::string line = longNameLine(name);
        EXPECT_EQ(line.size(), lineLength);
        EXPECT_EQ(parseLongNameLine(line), name);
    }
}

// Has the same signature as hasGoodChecks, so the conditional in the test below can choose between
// the two.
bool isGoodCode(std::string_view line) { return decodeCodeLine(line).has_value(); }

// One byte changed anywhere (the check bytes too), taken out or put in: the line comes back
// as it was; two bytes changed, or a byte outside the alphabet beside another change: not.
TEST(SevenplusRepair, MendsOneChangedInsertedOrLostByte) {
    std::string code = encodeCodeLine(kwikup::testing::randomBytes(62, 50), 77);
    std::string header = headerLine({2, 3, "TOOL.ZIP", 12000, 82, 82, longNameMarker});
    for (const auto& [line, isCode] : std::vector<std::pair<std::string, bool>>{{code, true}, {header, false}}) {
        auto good = isCode ? isGoodCode : hasGoodChecks;
        for (std::size_t at : {0, 1, 30, 63, 64, 66, 67, 68}) {
            std::string changed = line;
            // Swapping '!' and '"' guarantees a real change that stays inside the alphabet.
            changed[at] = changed[at] == '!' ? '"' : '!';
            EXPECT_EQ(repairedLine(changed, isCode, good), line) << "changed at " << at;
            EXPECT_EQ(repairedLine(line.substr(0, at) + line.substr(at + 1), isCode, good), line) << "lost at " << at;
            std::string inserted = line.substr(0, at) + "A" + line.substr(at);
            EXPECT_EQ(repairedLine(inserted, isCode, good), line) << "inserted at " << at;
        }
        std::string twice = line;
        twice[10] = twice[10] == '!' ? '"' : '!';
        twice[40] = twice[40] == '!' ? '"' : '!';
        EXPECT_FALSE(repairedLine(twice, isCode, good));
    }
    std::string mangled = code;
    // 0xFF lies past the last digit, 0xFC, so this byte is plainly damaged, yet the second change
    // still rules out a mend.
    mangled[5] = '\xFF';
    mangled[20] = mangled[20] == '!' ? '"' : '!';
    EXPECT_FALSE(repairedLine(mangled, true, isGoodCode));
}

// A lost byte can often be put back in more than one place; now and then two of those
// give different lines that both pass the checks. Such a line stays unmended: a wrong
// guess would put wrong bytes into the file.
TEST(SevenplusRepair, NeverTakesOneOfTwoDifferentMends) {
    std::size_t unmended = 0;
    for (unsigned seed = 0; seed < 1500; ++seed) {
        std::string line = encodeCodeLine(kwikup::testing::randomBytes(62, 1000 + seed), seed % 512);
        std::optional<std::string> mended = repairedLine(line.substr(0, 30) + line.substr(31), true, isGoodCode);
        if (!mended) {
            ++unmended;
        } else {
            EXPECT_EQ(*mended, line) << "seed " << seed;
        }
    }
    // At least one seed must hit the ambiguous case, or the loop would never have exercised the
    // refusal. Changing the seeds or the lost position can alter that.
    EXPECT_GT(unmended, 0u);
}

}  // namespace
}  // namespace kwikup::sevenplus
