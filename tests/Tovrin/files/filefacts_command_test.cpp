// The tovrin-dev filefacts and chapters commands, run as built.
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "tests/support/shell_run.h"
#include "tests/support/test_paths.h"

#include "media_fixtures.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace tovrin {
namespace {

// Runs the built command-line tool through a shell and checks its exit code and the JSON it
// prints. The one test makes a short AAC clip whose MP4 contents disagree with its .mov name, then
// feeds that clip to one subcommand after another. Stderr is dropped, so the output parsed is
// stdout alone. Arguments reach the shell as written, so callers quote paths themselves.
test::ShellRun tovrinDev(const std::string& args) {
    return test::runShell(std::string(TOVRIN_BINARY_DIR) + "/bin/tovrin-dev " + args + " 2>/dev/null");
}

TEST(FilefactsCommandTest, PrintsFactsLookupsAndChapters) {
    testing::TempDir dir;
    // The -f mp4 flag fixes the container whatever the file is called, so the name and the
    // contents disagree on purpose.
    const auto movie = testing::ffmpeg(std::string(testing::kAudioSource) + " -t 0.3 -c:a aac -f mp4 -brand isom",
                                       dir / "talk.mov");
    auto run = tovrinDev("filefacts " + testing::quoted(movie.string()));
    ASSERT_EQ(run.exitCode, 0);
    auto facts = json::parse(run.out);
    // The kind stays video although the clip holds only sound; the missing picture shows up in
    // hasVideoTrack instead.
    EXPECT_EQ(facts.at("broadKind"), "video");
    EXPECT_EQ(facts.at("freshness"), 2);
    EXPECT_EQ(facts.at("audioCodecs"), Json::array({"AAC"}));
    EXPECT_EQ(facts.at("hasVideoTrack"), false);
    EXPECT_EQ(facts.at("shortFormatLabel"), "MP4 (.mov)");
    EXPECT_EQ(facts.at("formatDescription"), "MP4 (file named .mov)");
    EXPECT_EQ(facts.at("revision").at("size"), static_cast<std::int64_t>(std::filesystem::file_size(movie)));

    // A kind given by the caller wins over the detected one, while the container is still
    // detected. Track facts come back null here, which is different from false.
    run = tovrinDev("filefacts --resolve --kind document " + testing::quoted(movie.string()));
    ASSERT_EQ(run.exitCode, 0);
    facts = json::parse(run.out);
    EXPECT_EQ(facts.at("broadKind"), "document");
    EXPECT_EQ(facts.at("detectedContainer").at("displayName"), "MP4");
    EXPECT_TRUE(facts.at("hasAudioTrack").is_null());

    // The brand is four characters with a trailing space, which the single quotes carry through
    // the shell. The three-character form below finds nothing: null output, yet exit code 0.
    run = tovrinDev("filefacts --brand 'M4A '");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(json::parse(run.out).at("displayName"), "M4A");
    run = tovrinDev("filefacts --brand 'M4A'");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(json::parse(run.out).is_null());
    // The identifier is printed back in the letter case it was given.
    run = tovrinDev("filefacts --type-id Public.HEIF-Standard");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(json::parse(run.out).at("typeIdentifier"), "Public.HEIF-Standard");

    run = tovrinDev("chapters " + testing::quoted(movie.string()));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(json::parse(run.out).is_null());

    // Only usage errors fail; a missing file is still examined.
    EXPECT_NE(tovrinDev("filefacts").exitCode, 0);
    EXPECT_NE(tovrinDev("filefacts --kind sofa " + testing::quoted(movie.string())).exitCode, 0);
    // Freshness is 0 for the absent file, against 2 for the clip that exists.
    run = tovrinDev("filefacts " + testing::quoted((dir / "gone.mp4").string()));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(json::parse(run.out).at("freshness"), 0);
}

}  // namespace
}  // namespace tovrin
