// tovrin-dev watch ...: the Moment values from outside, as scripts and
// fixtures use them.
#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/momentwatch/momentwatch.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Checks the tovrin-dev commands that turn JSON values into other values: time codes, intervals,
// citations, playlists, match identities, definitions and decoded backups. A test writes its input
// to a temporary folder or takes a golden file from the source tree, runs the tool once per
// question and compares stdout, stderr and the exit code. The runs share no database, so what
// links them is the files a test writes. Successful runs are asserted before their output is
// parsed, so a failure shows the tool's own error text.
class WatchCommand : public ::testing::Test {
protected:
    // Declared before m_env, whose initialiser takes the home path from it.
    test::TempFolder m_dir;
    test::ScopedEnvironment m_data{"XDG_DATA_HOME", std::nullopt};
    test::ScopedEnvironment m_config{"XDG_CONFIG_HOME", std::nullopt};
    std::map<std::string, std::string> m_env = {{"LC_ALL", "C.UTF-8"}, {"HOME", (m_dir / "home").string()}};

    test::ToolResult run(const std::vector<std::string>& args) const { return test::runTovrinDev(args, m_env, m_dir.path()); }
    // The stream is a temporary, so the file is closed by the time its path is handed to a
    // command.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return (m_dir / name).string();
    }
    // Points into the source tree itself, so these files are for reading; a test that needs a
    // variant writes a changed copy to m_dir.
    static std::string golden(const char* name) {
        return std::string(TOVRIN_SOURCE_DIR) + "/tests/Tovrin/momentwatch/golden/" + name;
    }
};

TEST_F(WatchCommand, TimeCodesIntervalsCitationsAndPlaylists) {
    const auto codes = run({"watch", "timecode", "0", "-3", "nan", "inf", "65", "3599.9", "3600", "100000"});
    ASSERT_EQ(codes.exitCode, 0) << codes.err;
    // Negative and non-finite input falls back to 00:00, and fractions are cut rather than
    // rounded: 3599.9 stays 59:59. Hours appear from 3600 on, and 100000 is 27 * 3600 + 46 * 60 +
    // 40.
    EXPECT_EQ(Json::parse(codes.out),
              Json::array({"00:00", "00:00", "00:00", "00:00", "01:05", "59:59", "01:00:00", "27:46:40"}));

    const auto interval = write("interval.json", R"({"startSeconds":10,"endSeconds":20})");
    const auto padded = run({"watch", "interval", "pad", interval, "--before", "15", "--after", "3", "--duration", "21"});
    ASSERT_EQ(padded.exitCode, 0) << padded.err;
    // 10 - 15 is held at 0, and 20 + 3 = 23 is held at the duration, 21.
    EXPECT_EQ(Json::parse(padded.out), (Json{{"startSeconds", 0.0}, {"endSeconds", 21.0}}));
    // Both the padding and the duration are negative; the answer names the padding, so that check
    // comes first.
    const auto refused = run({"watch", "interval", "pad", interval, "--before", "-1", "--after", "0", "--duration", "-1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(Json::parse(refused.out),
              (Json{{"error", "invalidPadding"}, {"message", "Moment context must be finite and nonnegative."}}));

    const auto list = write("intervals.json", R"([{"startSeconds":1.5,"endSeconds":2},{"startSeconds":0,"endSeconds":1},
        {"startSeconds":6,"endSeconds":7}])");
    const auto merged = run({"watch", "interval", "merge", list, "--gap", "0.5"});
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    // Input is sorted before merging. The distance from 1 to 1.5 equals the gap of 0.5 and still
    // joins, while 2 to 6 is too far.
    EXPECT_EQ(Json::parse(merged.out), Json::parse(R"([{"startSeconds":0,"endSeconds":2},{"startSeconds":6,"endSeconds":7}])"));
    const auto reversed = run({"watch", "interval", "merge", write("bad.json", R"([{"startSeconds":0,"endSeconds":1},
        {"startSeconds":4,"endSeconds":3}])"), "--gap", "0"});
    EXPECT_EQ(reversed.exitCode, 1);
    // Input that fails to decode is reported in another shape than a refused value: kind, path and
    // description. The path starts with 1, the array index of the reversed interval.
    EXPECT_EQ(Json::parse(reversed.out), (Json{{"kind", "dataCorrupted"},
                                              {"codingPath", Json::array({1, "endSeconds"})},
                                              {"description", "A Moment cannot end before it begins."}}));

    const auto rows = write("rows.json", R"([{"index":7,"text":"Seven","startSeconds":70},
        {"index":3,"text":" Three\n","startSeconds":30},{"index":4,"text":"Four","startSeconds":40},
        {"index":4,"text":"again","startSeconds":41}])");
    const auto cited = run({"watch", "cite", rows, "--title", "caf\xc3\xa9.mov"});
    ASSERT_EQ(cited.exitCode, 0) << cited.err;
    // Rows are put in index order, and consecutive indexes share one quotation, so 3 and 4 join
    // while 7 stands alone. The second row with index 4 is dropped, the text is trimmed, and a
    // quotation takes the time of its first row.
    EXPECT_EQ(Json::parse(cited.out)["text"],
              "\u201CThree Four\u201D \u2014 caf\xc3\xa9.mov @ 00:30\n\u201CSeven\u201D \u2014 caf\xc3\xa9.mov @ 01:10");

    const auto sources = write("sources.json", R"([{"mediaURL":"/m/a.mov","ranges":[{"start":0,"end":1},
        {"start":5,"end":9}]},{"mediaURL":"/m/b.mov","ranges":[{"start":2,"end":3}]}])");
    // Ranges are flattened across files into entries 0 to 2, and stepping wraps round. The last
    // step is the smallest 64-bit integer, which cannot be negated without overflow.
    const auto stepped = run({"watch", "playlist", sources, "--step", "1", "--step", "1", "--step", "1", "--step", "-7",
                              "--step", "-9223372036854775808"});
    ASSERT_EQ(stepped.exitCode, 0) << stepped.err;
    const Json out = Json::parse(stepped.out);
    EXPECT_EQ(out["entries"], 3);
    std::vector<int> positions;
    for (const auto& p : out["positions"]) positions.push_back(p["currentIndex"].get<int>());
    // From 0 the steps of 1 give 1, 2 and 0; then -7 modulo 3 lands on 2, and the smallest
    // integer, which is 1 modulo 3, leads from 2 back to 0.
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 0, 2, 0}));
    EXPECT_EQ(out["positions"][1]["mediaURL"], "/m/b.mov");
    // A range ending in NaN gives null with exit code 0, not an error, even though the first range
    // is well formed.
    const auto none = run({"watch", "playlist", write("empty.json", R"([{"mediaURL":"/m/a.mov","ranges":[
        {"start":0,"end":2},{"start":3,"end":"NaN"}]}])")});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(Json::parse(none.out), nullptr);
}

TEST_F(WatchCommand, DefinitionCheckAndMatchIdentity) {
    const auto checked = run({"watch", "definition", "check", golden("definition-as-read.json")});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    // Compared as raw bytes, because parsing both sides would hide differences in key order and
    // spacing.
    EXPECT_EQ(checked.out, test::fileBytes(golden("definition-minimal.json")));  // sorted, trimmed, upper-case id

    Json oldRule = Json::parse(test::fileBytes(golden("definition.json")));
    // Changing this one field of a good definition leaves the rule's version as the sole cause of
    // the refusal.
    oldRule["rule"]["schemaVersion"] = 1;
    const auto refused = run({"watch", "definition", "check", write("old.json", oldRule.dump())});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(Json::parse(refused.out), (Json{{"kind", "dataCorrupted"},
                                              {"codingPath", Json::array({"rule", "schemaVersion"})},
                                              {"description", "This Moment Watch uses unsupported rule schema version 1."}}));

    // The source identity is a choice written as an object with a single key naming the case. Two
    // keys make it ambiguous, and the reported path stops at that object.
    const auto twoCases = run({"watch", "definition", "check", write("identity.json",
        R"({"sourceIdentity":{"assetID":{"_0":"A"},"canonicalMediaPath":{"_0":"/p"}},"interval":{"startSeconds":0,"endSeconds":1},"evidenceIDs":[]})"),
        "--kind", "match-id"});
    EXPECT_EQ(twoCases.exitCode, 1);
    EXPECT_EQ(Json::parse(twoCases.out)["description"], "Invalid number of keys found, expected one.");
    EXPECT_EQ(Json::parse(twoCases.out)["codingPath"], Json::array({"sourceIdentity"}));

    const std::string evidence = R"({"source":"transcriptSegment","mediaPath":"/m/a.mov","segmentIndex":3,
        "interval":{"startSeconds":10,"endSeconds":20},"summary":"hello","rank":-2.5})";
    const std::string tag = R"({"source":"userTag","mediaPath":"/m/a.mov","segmentIndex":-1,
        "interval":{"startSeconds":5,"endSeconds":9},"summary":"Travel"})";
    const auto first = run({"watch", "match-id", write("m1.json", R"({"assetID":"","mediaPath":"/m/a.mov",
        "interval":{"startSeconds":8,"endSeconds":23},"evidence":[)" + evidence + "," + tag + "]}")});
    // Holds the same two evidence items as the first file, in the opposite order.
    const auto second = run({"watch", "match-id", write("m2.json", R"({"mediaPath":"/m/a.mov",
        "interval":{"startSeconds":8,"endSeconds":23},"evidence":[)" + tag + "," + evidence + "]}")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(first.out, second.out);  // evidence order does not count
    const Json id = Json::parse(first.out);
    // The doubled braces matter: they make an object with the key _0, where a single pair would
    // make an array of two strings.
    EXPECT_EQ(id["sourceIdentity"], (Json{{"canonicalMediaPath", {{"_0", "/m/a.mov"}}}}));
    EXPECT_EQ(id["evidenceIDs"].size(), 2u);
    // The printed identity is fed back in as input and has to come out byte for byte the same.
    const auto again = run({"watch", "definition", "check", write("id.json", first.out), "--kind", "match-id"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, first.out);
}

TEST_F(WatchCommand, BackupDecodeRefusesDefinitionsTheRecordsRefuse) {
    const Json valid = Json::parse(test::fileBytes(golden("definition.json")));
    Json widePolicy = valid;
    // The copy differs from the valid definition in this field alone.
    widePolicy["resultPolicy"]["contextBeforeSeconds"] = 31;
    // Wraps a JSON array of definitions in the envelope the decoder expects; the caller supplies
    // the array, even for one watch.
    const auto backupOf = [](const Json& watches) {
        return Json{{"kind", "com.tovrin.backup.moment-watches"}, {"formatVersion", 1}, {"createdAt", 1.5},
                    {"payload", {{"watches", watches}}}}
            .dump(2);
    };
    // This control run shows that the envelope itself is accepted, so the refusal below must come
    // from the added definition.
    const auto good = run({"backup", "decode", "--kind", "moment-watches", "--in",
                           write("good.json", backupOf(Json::array({valid})))});
    ASSERT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(Json::parse(good.out)["watches"][0], valid);
    // One definition out of range makes the whole backup unreadable (another
    // rule schema is refused the same way; the envelope's own test has both).
    const std::string path = write("policy.json", backupOf(Json::array({valid, widePolicy})));
    const std::string before = test::fileBytes(path);
    const auto refused = run({"backup", "decode", "--kind", "moment-watches", "--in", path});
    EXPECT_EQ(refused.exitCode, 1);
    // The message is one fixed sentence on stderr and does not say which definition was at fault.
    EXPECT_EQ(refused.err, "tovrin-dev: This Moment Watches backup couldn\u2019t be read. Nothing was changed.\n");
    // Decoding must leave its input file as it was, even when it fails.
    EXPECT_EQ(test::fileBytes(path), before);
}

}  // namespace
}  // namespace tovrin
