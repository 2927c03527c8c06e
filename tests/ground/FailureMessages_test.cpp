/*
 * Pins the text that failureText gives for each listed error number, and the single fallback text
 * for numbers that have no row of their own.
 */
#include "ground/FailureMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace kwikup {
namespace {

TEST(FailureMessages, EachNumberHasItsText) {
    struct Row {
        std::uint16_t number;
        std::string text;
    };
    const Row rows[] = {
        {5, "Illegal function call"},  {7, "Out of memory"},     {14, "Out of string space"},
        {25, "Device fault"},          {52, "Bad file name or number"},
        {53, "File not found"},        {54, "Bad file mode"},     {55, "File already open"},
        {57, "Device I/O error"},      {61, "Disk full"},         {62, "Input past end of file"},
        {64, "Bad file name"},         {67, "Too many files"},    {68, "Device unavailable"},
        {70, "Permission denied"},     {71, "Disk not ready"},    {72, "Disk-media error"},
        {75, "Path/File access error"}, {76, "Path not found"},
    };
    for (const Row& row : rows) EXPECT_EQ(failureText(row.number), row.text) << row.number;
}

TEST(FailureMessages, ANumberWithoutARowIsUnprintable) {
    // The unlisted numbers sit beside and between listed ones: 6 lies between 5 and 7, 56 between
    // 55 and 57, and 77 just past 76. 65535 is the largest value the parameter type holds.
    for (std::uint16_t number : {0, 1, 6, 56, 77, 255, 256, 65535}) {
        EXPECT_EQ(failureText(number), "Unprintable error") << number;
    }
}

}  // namespace
}  // namespace kwikup
