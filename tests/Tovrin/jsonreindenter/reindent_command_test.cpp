// tovrin-dev reindent: stdin in, the exact bytes out.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrin {
namespace {

using test::runTovrinDev;
using test::TempFolder;

TEST(ReindentCommand, WritesTheExactBytesOrFailsWithNothingOnStdout) {
    TempFolder scratch;
    // Without --unit the command indents by two blanks, and it writes no line feed after the last
    // bracket.
    const auto twoBlanks = runTovrinDev({"reindent"}, {}, scratch.path(), std::string("{\"a\":[1,2]}"));
    EXPECT_EQ(twoBlanks.exitCode, 0);
    EXPECT_EQ(twoBlanks.out, "{\n  \"a\": [\n    1,\n    2\n  ]\n}");

    const auto tab = runTovrinDev({"reindent", "--unit", "\t"}, {}, scratch.path(), std::string("[[]]"));
    EXPECT_EQ(tab.exitCode, 0);
    EXPECT_EQ(tab.out, "[\n\t[]\n]");

    // A refused input must leave stdout empty, so that a caller who redirects it gets no partial
    // text. The explanation goes to stderr, where the test looks for one word and leaves the rest
    // of the wording free.
    const auto bad = runTovrinDev({"reindent"}, {}, scratch.path(), std::string("[1,]"));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("re-indented"), std::string::npos);
}

}  // namespace
}  // namespace tovrin
