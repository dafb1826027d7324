// The timecode commands of the built tovrin-dev: typed codes read, seconds
// written, the range of two fields with its line, and malformed arguments.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using nlohmann::json;

// Runs the built command line tool and judges it by exit code, standard output and standard error.
// Both tests go through run(), which passes the fixture's environment and temporary folder.
// Successful calls use printed(), which also expects exit code 0 and parses the output as JSON;
// failing calls use run() directly, because they must leave the output empty.
class TimecodeCommand : public ::testing::Test {
protected:
    test::TempFolder m_dir;
    // Its initialiser reads m_dir, so m_dir has to stay declared above it: members are initialised
    // in declaration order.
    std::map<std::string, std::string> m_env = {{"LC_ALL", "C.UTF-8"}, {"HOME", (m_dir / "home").string()}};

    test::ToolResult run(const std::vector<std::string>& args) const {
        return test::runTovrinDev(args, m_env, m_dir.path());
    }
    json printed(const std::vector<std::string>& args) const {
        const test::ToolResult result = run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return json::parse(result.out);
    }
};

TEST_F(TimecodeCommand, ParsesFormatsAndChecksRanges) {
    // Outer spaces and tabs are dropped, yet a trailing newline makes the text unreadable.
    // 1:02:03.5 is 3600 + 120 + 3.5 = 3723.5; 1:60 gives null because seconds after a colon stop
    // below 60.
    EXPECT_EQ(printed({"timecode", "parse", "01:05", " 1:02:03.5\t", "1:60", "1:05\n", "90"}),
              json::parse("[65.0, 3723.5, null, null, 90.0]"));
    EXPECT_EQ(printed({"timecode", "format", "65.25", "3599.9995", "-1", "inf", "nan", "0.0005"}),
              json::parse(R"(["01:05.25", "01:00:00", "00:00", "00:00", "00:00", "00:00.001"])"));
    // An end may pass the duration by half a millisecond and is pulled back to 60.0; a whole
    // millisecond over is refused.
    const struct {
        std::vector<std::string> args;
        const char* printed;
    } ranges[] = {
        {{"00:02", "01:00.0005", "--duration", "60"}, R"({"range": [2.0, 60.0], "summary": "00:02\u201301:00 \u00b7 00:58"})"},
        {{"00:02", "01:00.001", "--duration", "60"},
         R"({"range": null, "summary": "Enter a start at or before the end, up to 01:00"})"},
        {{"00:07", "00:07"}, R"({"range": [7.0, 7.0], "summary": "Moment at 00:07"})"},
        {{"00:08", "00:07"}, R"({"range": null, "summary": "Enter a start at or before the end"})"},
    };
    for (const auto& r : ranges) {
        std::vector<std::string> args{"timecode", "range"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        EXPECT_EQ(printed(args), json::parse(r.printed)) << r.printed;
    }
}

TEST_F(TimecodeCommand, MalformedArgumentsExitWithAMessage) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"timecode", "parse"}, "usage: timecode parse TEXT..."},
        {{"timecode", "format"}, "usage: timecode format SECONDS..."},
        {{"timecode", "format", "1:05"}, "a time is not a number: 1:05"},
        {{"timecode", "range", "00:01"}, "usage: timecode range START END [--duration D]"},
        {{"timecode", "range", "00:01", "00:02", "--duration", "long"}, "--duration is not a number: long"},
    };
    for (const auto& c : cases) {
        const test::ToolResult result = run(c.args);
        EXPECT_NE(result.exitCode, 0) << c.message;
        // Usage and value errors share this check, so the message may sit anywhere in the error
        // text.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

}  // namespace
}  // namespace tovrin
