#include "platform/terminal/LineWrap.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

struct Wrap {
    const char* text;
    int width;
    std::vector<std::string> lines;
};

TEST(WrapAtBlanks, BreaksAtBlanksAndOnlyInsideAWordLongerThanALine) {
    const Wrap cases[] = {
        {"needs 80 columns and 25 rows", 80, {"needs 80 columns and 25 rows"}},
        {"needs 80 columns and 25 rows", 12, {"needs 80", "columns and", "25 rows"}},
        // A word that ends the line exactly; the blanks at a break go.
        {"needs 80   columns", 8, {"needs 80", "columns"}},
        {"a configuration", 6, {"a", "config", "uratio", "n"}},
        {"  ", 10, {}},
    };
    for (const Wrap& c : cases) EXPECT_EQ(wrapAtBlanks(c.text, c.width), c.lines) << c.text << " in " << c.width;
}

}  // namespace
}  // namespace kwikup
