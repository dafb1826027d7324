// tovrin-dev appstate search-select, search-ranges, search-navigate and
// search-evidence end to end: a transcript store of a support folder
// searched by the tool, then clicks, ranges, steps and evidence logs.
#include "Tovrin/transcripts/transcripts.h"

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace search_results_command_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Every case starts from a real transcript store with three segments that contain the word budget,
// two in talk.mov and one in notes.txt, and lets the tool search it. The cases read row ids from
// the tool or build them with id(), and do not rely on which file the search lists first.
class AppStateSearchResultsCommandTest : public ::testing::Test {
protected:
    AppStateSearchResultsCommandTest() {
        fs::create_directories(m_media);
        fs::create_directories(m_support);
        // Can only be done once the folder exists. The paths indexed, the ids and the expected
        // values all derive from this resolved form, so they match as plain text.
        m_media = fs::canonical(m_media);
        // Local to the constructor, so the store is destroyed before a case runs the tool on the
        // same database.
        TranscriptStore store(m_support / TranscriptStore::kDatabaseFileName);
        // Creates one media file and indexes its transcript. Segments are given as start, length
        // and text, and are numbered from 0 in the order given.
        const auto index = [&](const std::string& name, double duration,
                               std::vector<std::tuple<double, double, std::string>> segments) {
            // The file has to be there before its modification time is read below, and the
            // temporary stream is closed at once, so that time no longer moves.
            std::ofstream(m_media / name) << "x";
            TranscriptDocument document;
            document.engine = "pocketsphinx";
            document.languageCode = "en-US";
            document.durationSeconds = duration;
            std::int64_t i = 0;
            for (auto& [start, length, text] : segments)
                document.segments.push_back({i++, start, length, std::nullopt, text});
            document.sourceURL = (m_media / name).string();
            // The folder's reconciliation keeps a media file's transcript that a sidecar stands behind.
            if (name.ends_with(".mov")) {
                EXPECT_TRUE(TranscriptSidecar::write(document, m_media / name)) << name;
            }
            // The file clock may count from another epoch than the system clock, so the time is
            // converted first and then cut to the store's resolution.
            const auto modified = std::chrono::time_point_cast<SystemTime::duration>(
                std::chrono::file_clock::to_sys(fs::last_write_time(m_media / name)));
            store.indexTranscript((m_media / name).string(), m_media.string(), document, modified, modified,
                                  document.effectiveCompletion());
        };
        // The segments run from 10 to 12 and from 12.5 to 14 seconds. The half-second gap between
        // them is what the padding in the ranges case has to close.
        index("talk.mov", 30, {{10, 2, "budget one"}, {12.5, 1.5, "budget two"}});
        index("notes.txt", 0, {{0, 1, "budget notes"}});
    }
    test::ToolResult tool(std::vector<std::string> args) {
        const std::vector<std::string> search = {"--support", m_support.string(), "--folder", m_media.string(),
                                                 "--scope", "transcripts", "budget"};
        // The search goes in behind the first two words, appstate and the subcommand, and ahead of
        // the case's own options. The arguments must therefore hold at least those two words.
        args.insert(args.begin() + 2, search.begin(), search.end());
        // The support folder lies beneath this data folder, so a journal looked up through the
        // variable stays inside the temporary folder as well.
        return test::runTovrinDev(args, {{"LC_ALL", "C.UTF-8"}, {"XDG_DATA_HOME", (m_folder / "data").string()}},
                                  m_folder.path());
    }
    // A refusal prints JSON too, so a case may name the exit code it expects and still read the
    // answer. Empty output gives null, as parsing it would throw.
    Json json(const std::vector<std::string>& args, int exitCode = 0) {
        const auto result = tool(args);
        EXPECT_EQ(result.exitCode, exitCode) << result.err;
        return result.out.empty() ? Json() : Json::parse(result.out);
    }
    std::string id(const std::string& name, int segment) const {
        return (m_media / name).string() + "#" + std::to_string(segment);
    }

    test::TempFolder m_folder;
    // Built from the temporary folder, which must stay declared above these two because members
    // are initialised in the order of their declaration.
    fs::path m_media = m_folder / "Media";
    fs::path m_support = m_folder / "data" / "Tovrin";
};

TEST_F(AppStateSearchResultsCommandTest, ClicksSelectAndNameTheirQuery) {
    const Json plain = json({"appstate", "search-select"});
    // The ids are taken in the order the search returned them and passed back as clicks, so the
    // case holds for any order of the files.
    const std::vector<std::string> rows = plain["rows"];
    ASSERT_EQ(rows.size(), 3u) << plain.dump();
    EXPECT_EQ(plain["selected"], Json::array());
    EXPECT_EQ(plain["selectedMatchesQuery"], "budget") << "nothing selected is not all tags";

    // The first click selects row 0, the shift click extends the selection to rows 0 to 2, and the
    // ctrl click takes row 1 out again. Anchor and focus still move to row 1, although it is no
    // longer selected.
    const Json out = json({"appstate", "search-select", "--click", rows[0], "--click", rows[2] + ":shift", "--click",
                           rows[1] + ":ctrl"});
    EXPECT_EQ(out["selected"], Json::array({rows[0], rows[2]}));
    EXPECT_EQ(out["anchor"], rows[1]);
    EXPECT_EQ(out["focus"], rows[1]);
    EXPECT_EQ(out["selectedMatchesQuery"], "budget");
    // From everything selected, ctrl and shift together on the middle row remove just that row.
    const Json all = json({"appstate", "search-select", "--select-all", "--click", rows[1] + ":ctrl+shift"});
    EXPECT_EQ(all["selected"], Json::array({rows[0], rows[2]}));
}

TEST_F(AppStateSearchResultsCommandTest, RangesOfTheSelectionOrTheMergesRefusal) {
    const Json ranges = json({"appstate", "search-ranges", "--select", id("talk.mov", 0), "--select", id("talk.mov", 1),
                              "--padding", "1"});
    // With one second added at both ends the segments become 9 to 13 and 11.5 to 15. They now
    // overlap and are joined to a single range from 9 to 15.
    EXPECT_EQ(ranges["ranges"], Json::array({{{"media", (m_media / "talk.mov").string()}, {"ranges", {{9, 15}}}}}));
    EXPECT_EQ(ranges["imageURLs"], Json::array());
    EXPECT_EQ(ranges["wholeFileItems"], Json::array());
    EXPECT_TRUE(ranges["review"].is_string());
    const Json refused = json({"appstate", "search-ranges", "--select", id("notes.txt", 0)}, 1);
    EXPECT_EQ(refused["refusal"], "Select videos, audio files, or images; documents and other files cannot be merged.");
}

TEST_F(AppStateSearchResultsCommandTest, StepsWalkToTheEndsWithoutWrapping) {
    const Json rows = json({"appstate", "search-select"})["rows"];
    const std::string first = rows[0], last = rows[2];
    const Json steps = json({"appstate", "search-navigate", "--open", first, "--step", "previous", "--step", "next",
                             "--step", "next", "--step", "next"});
    // Opening gives a record of its own ahead of the four steps. The indexes run 0, 0, 1, 2, 2.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0]["index"], 0);
    EXPECT_EQ(steps[0]["selectedSearchMatchID"], first);
    EXPECT_EQ(steps[1]["handled"], true);
    EXPECT_EQ(steps[1]["index"], 0) << "no wrap at the first";
    EXPECT_EQ(steps[3]["index"], 2);
    EXPECT_EQ(steps[3]["selectedSearchMatchID"], last);
    // A step at the end counts as handled even though it does not move.
    EXPECT_EQ(steps[4]["handled"], true);
    EXPECT_EQ(steps[4]["index"], 2) << "no wrap at the last";
    for (const Json& step : steps) {
        const std::string focus = step["selectedSearchMatchID"];
        // Cut at the last hash sign, because a file name may contain one itself.
        const std::string path = focus.substr(0, focus.rfind('#'));
        EXPECT_EQ(step["opened"], path) << "the focused row's file is open";
    }
    // Finds a talk.mov row for either order of the files: if row 0 belongs to notes.txt, then row
    // 1, reached in the third record, belongs to talk.mov.
    const Json talk = steps[0]["opened"] == (m_media / "talk.mov").string() ? steps[0] : steps[2];
    EXPECT_TRUE(talk["startSeconds"] == 10 || talk["startSeconds"] == 12.5) << talk.dump();
}

TEST_F(AppStateSearchResultsCommandTest, EvidenceLogsTakeFreeNamesAndFailuresAreJournalled) {
    const fs::path out = m_folder / "Out";
    fs::create_directories(out);
    const std::vector<std::string> args = {"appstate", "search-evidence", "--select", id("talk.mov", 1), "--format",
                                           "csv", "--output-folder", out.string()};
    EXPECT_EQ(json(args)["path"], (out / "Search Evidence.csv").string());
    // The same command run again must keep the first log and take the next free name.
    EXPECT_EQ(json(args)["path"], (out / "Search Evidence 1.csv").string());
    std::ifstream written(out / "Search Evidence.csv");
    std::string header, line;
    std::getline(written, header);
    std::getline(written, line);
    // getline removes the line feed only, so the carriage return left here shows that lines end in
    // both.
    EXPECT_EQ(header, "Channel,File,Folder,Start,End,Text\r");
    EXPECT_EQ(line.rfind("Exact,talk.mov,", 0), 0u) << line;

    // New files cannot be created in /proc, not even by root, so the failure does not depend on
    // the rights of the user running the tests.
    const Json failed = json({"appstate", "search-evidence", "--select", id("talk.mov", 1), "--format", "md",
                              "--output-folder", "/proc"},
                             1);
    EXPECT_EQ(failed["lastErrorMessage"], "The evidence log could not be written.\n\nCode: TVR-EXP-0004");
    // Calls the runner directly, since tool() would put the search options behind the words
    // journal list. The data folder must be the same, or another journal would be read.
    const auto journal = test::runTovrinDev({"journal", "list"}, {{"XDG_DATA_HOME", (m_folder / "data").string()}},
                                            m_folder.path());
    ASSERT_EQ(journal.exitCode, 0) << journal.err;
    // (Related Search has no model here and records nothing; the count is of exports alone.)
    int exports = 0;
    const Json listed = Json::parse(journal.out);
    for (const Json& event : listed["events"])
        if (event["code"] == "TVR-EXP-0004" && event["operation"] == "export.transcript") ++exports;
    EXPECT_EQ(exports, 1) << journal.out;
}

}  // namespace search_results_command_test
}  // namespace tovrin
