// tovrin-dev visual query and visual sections, run as a user would run them
// on a library file and an image embeddings file prepared here, with the
// automation mode's fixture provider.
#include "tests/Tovrin/visualsearch/queries/visual_query_fixture.h"

#include "Tovrin/shell/ui_test_visual_search_embedding_provider.h"
#include "tests/support/tool_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// GoogleTest builds a new object for each test, so the tests share no library, folder or vectors.
// The constructor writes the rows and vectors, query() runs the tool on those files, and the tests
// read the JSON lines it prints.
class VisualQueryCommand : public ::testing::Test {
protected:
    // Photos: red-barn.jpg and red-car.jpg (indexed, near "red"), blue.jpg
    // (indexed, far), grey.jpg (not indexed).
    VisualQueryCommand() {
        m_photosID = m_fixture.folder("Photos");
        // Measured against the first axis, the cosines are about 0.999 for the barn, 0.921 for the
        // car and 0 for blue. That fixes the order barn, car, blue that the tests below expect.
        index("barn", "red-barn.jpg", test::planeVector(0.05));
        index("car", "red-car.jpg", test::planeVector(0.4));
        index("blue", "blue.jpg", {0, 1, 0});
        m_fixture.asset("grey", "r1", m_photosID, "Photos/grey.jpg");
    }
    // The asset row and the vector have to agree on asset, revision and folder, so both are made
    // here from the same values. The recipe is given explicitly because the library fixture would
    // otherwise use kVisualRecipe, and vectors of another recipe lie in another space.
    void index(const std::string& asset, const std::string& name, std::vector<float> vector) {
        m_fixture.asset(asset, "r1", m_photosID, "Photos/" + name);
        m_fixture.index(test::VisualQueryLibrary::subject(asset, "r1", m_photosID), std::move(vector),
                        kUITestVisualSearchRecipeIdentifier);
    }
    // The stream is a temporary that closes at the end of its statement, so the whole text is on
    // disk before the path is handed to the tool.
    std::string write(const std::string& name, const Json& value) {
        const auto path = m_fixture.root() / name;
        std::ofstream(path) << value.dump();
        return path.string();
    }
    // The extra options go after the fixed ones. The whole result is returned, not just the
    // output, because several tests need the exit code and the error text of a run that fails.
    test::ToolResult query(const std::string& kind, const std::string& input, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"visual", "query", kind, input,
                                         "--library", (m_fixture.root() / "library.sqlite").string(),
                                         "--images", (m_fixture.root() / ImageVectorRepository::kDatabaseFileName).string(),
                                         "--folder", photos().string(), "--provider", "fixture"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::runTovrinDev(args, {}, m_fixture.root());
    }
    // Keeps the order in which the tool listed the results, so ElementsAre on the answer checks
    // the ranking. A missing key makes at() throw, which fails the test.
    static std::vector<std::string> assets(const Json& run) {
        std::vector<std::string> ids;
        for (const auto& result : run.at("results")) ids.push_back(result.at("assetID").get<std::string>());
        return ids;
    }
    std::filesystem::path photos() const { return m_fixture.root() / "Photos"; }

    test::VisualQueryLibrary m_fixture;
    std::string m_photosID;
};

// Both runs happen in one call of the tool and print one JSON line each, which is how the second
// can reuse the vector the first one inferred. grey.jpg has no vector, so 4 files are eligible and
// 3 are indexed.
TEST_F(VisualQueryCommand, TextQueryRepeatedShowsReuse) {
    const auto result = query("text", "a red barn", {"--repeat", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto runs = test::jsonLines(result.out);
    ASSERT_EQ(runs.size(), 2u) << result.out;
    for (const auto& run : runs) {
        EXPECT_EQ(run.at("publication"), "results");
        EXPECT_EQ(run.at("query"), "a red barn");
        EXPECT_EQ(run.at("directoryPath"), photos().string());
        EXPECT_THAT(assets(run), ElementsAre("barn", "car", "blue"));
        EXPECT_EQ(run.at("results")[0].at("path"), (photos() / "red-barn.jpg").string());
        EXPECT_EQ(run.at("indexedCount"), 3);
        EXPECT_EQ(run.at("eligibleCount"), 4);
        EXPECT_EQ(run.at("errorMessage"), nullptr);
        EXPECT_EQ(run.at("measurement").at("search").at("vectorCount"), 3);
    }
    EXPECT_EQ(runs[0].at("measurement").at("querySource"), "inferred");
    EXPECT_EQ(runs[1].at("measurement").at("querySource"), "reused");

    // Only videos: nothing here.
    const auto videos = query("text", "a red barn", {"--kinds", "video-thumbnail"});
    // Finding no candidate of the requested kind is an ordinary answer with exit code 0, not a
    // failure.
    ASSERT_EQ(videos.exitCode, 0) << videos.err;
    EXPECT_EQ(test::jsonLines(videos.out).at(0).at("eligibleCount"), 0);
}

TEST_F(VisualQueryCommand, ReferenceLeavesItsOwnAssetOutAndNarrowsByTags) {
    // The tag is a random identifier that exists in no library. Which files carry it is told by
    // the --eligible file, as the same option without that file fails further down.
    const std::string tag = Uuid::random().string();
    const auto eligible = write("eligible.json", Json::array({(photos() / "blue.jpg").string(),
                                                              (photos() / "red-car.jpg").string()}));
    auto result = query("reference", (photos() / "red-barn.jpg").string(),
                        {"--tags", "[\"" + tag + "\"]", "--eligible", eligible, "--combination", "all"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto run = test::jsonLines(result.out).at(0);
    EXPECT_EQ(run.at("excludedAssetID"), "barn") << "the file's own library asset";
    EXPECT_EQ(run.at("measurement").at("querySource"), "stored");
    // The eligible list names blue.jpg first, yet the car leads, because the list decides what may
    // appear and the distance decides the order.
    EXPECT_THAT(assets(run), ElementsAre("car", "blue"));
    EXPECT_EQ(run.at("eligibleCount"), 2);

    // Without a tag function the checked tags fail the run.
    result = query("reference", (photos() / "red-barn.jpg").string(), {"--tags", "[\"" + tag + "\"]", "--time", "3"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("tovrin-dev: The reference visual could not be searched."));
    // A failed run exits with 1 and still prints its JSON line, so the publication can be read
    // from the output as well as the message from the error text.
    run = test::jsonLines(result.out).at(0);
    EXPECT_EQ(run.at("publication"), "failure");
    EXPECT_EQ(run.at("referenceVideoTime"), nullptr) << "a time is a video's only";

    // Not the file's own asset, and not a picture.
    result = query("reference", (photos() / "red-car.jpg").string(), {"--no-exclude"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    run = test::jsonLines(result.out).at(0);
    EXPECT_EQ(run.at("excludedAssetID"), nullptr);
    // red-car.jpg does have a stored vector, but with no asset named for the reference it is not
    // looked up and the file is embedded instead. For the same reason the picture turns up among
    // its own results.
    EXPECT_EQ(run.at("measurement").at("querySource"), "inferred");
    EXPECT_THAT(assets(run), ElementsAre("barn", "car", "blue"));
    result = query("reference", (photos() / "red-car.jpg").string(), {"--kind", "audio"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("The reference visual could not be searched."));
}

// The tag clause is answered by the search itself, which prints a line with the publication
// "tagHint". The bad options are checked by exit code and by a part of the message that names the
// option.
TEST_F(VisualQueryCommand, TagClauseAndBadOptionsFail) {
    auto result = query("text", "red tag:barn");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("To narrow Visual results by tag, check tags in the Inspector"));
    EXPECT_EQ(test::jsonLines(result.out).at(0).at("publication"), "tagHint");
    result = query("text", "red", {"--kinds", "pictures"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("--kinds takes still-image"));
    result = query("text", "red", {"--tags", "[\"not-a-uuid\"]"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("--tags must be a JSON array of UUIDs"));
}

TEST_F(VisualQueryCommand, NoticeSectionsAndSelection) {
    // On a failing exit the lambda records the error text and returns a null Json. The comparison
    // then fails as well, where parsing the output could have thrown and hidden the cause.
    const auto run = [&](std::vector<std::string> args) {
        const auto result = test::runTovrinDev(args, {}, m_fixture.root());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? json::parse(result.out) : Json();
    };
    // The expected objects stand in parentheses because the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at their commas.
    EXPECT_EQ(run({"visual", "query", "notice", "red AND barn"}),
              (Json{{"notice", "AND, OR, NOT and quotes were read as part of the description"}}));
    EXPECT_EQ(run({"visual", "query", "notice", "tag:barn"}), (Json{{"notice", nullptr}}));
    EXPECT_EQ(run({"visual", "sections", "red  barn"}),
              (Json{{"kinds", {"files", "tags", "transcripts", "visual"}}, {"plainText", "red barn"}}));
    EXPECT_EQ(run({"visual", "sections", "transcript:budget"}), (Json{{"kinds", {"transcripts"}}, {"plainText", nullptr}}));
    const auto ordered = write("ordered.json", Json::array({"visual:a", "visual:b", "visual:c"}));
    const auto visible = write("visible.json", Json::array({"visual:a", "visual:c"}));
    // "visual:b" is in the order but not visible, so a step forward lands on the next visible
    // entry, "visual:c". The call below names no starting entry and gets the first visible one
    // even though its step is -1.
    EXPECT_EQ(run({"visual", "sections", "next", "--after", "visual:b", "--step", "1", "--ordered", ordered, "--visible",
                   visible}),
              (Json{{"selection", "visual:c"}}));
    EXPECT_EQ(run({"visual", "sections", "next", "--step", "-1", "--ordered", ordered, "--visible", visible}),
              (Json{{"selection", "visual:a"}}));
}

}  // namespace
}  // namespace tovrin
