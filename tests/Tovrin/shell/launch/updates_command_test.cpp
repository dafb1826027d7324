// tovrin-dev updates config|vet|map|run end to end: the default build has no
// update configuration, the vetting and mapping answer in JSON, the service
// runs over the fixture or a scripted driver, and bad arguments fail; the
// build writes its update keys only with a feed, and then they read.
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace tovrin {
namespace {

// One run of the tool, kept whole so that a test can judge the exit code, the answer and the
// message separately. When standard output is not JSON, out holds nlohmann's discarded value,
// which equals none of the objects expected below.
struct CommandRun {
    int exitCode;
    nlohmann::json out;
    std::string err;
};

// Parses with exceptions turned off (the false argument), so a command that fails with plain text
// or no output still returns a CommandRun. BadArgumentsFailWithAMessage depends on this: it has to
// reach the exit code and stderr of runs that need not print JSON. Each call gets its own
// temporary folder, which lives until the output has been collected.
CommandRun run(const std::vector<std::string>& args) {
    test::TempFolder scratch;
    const auto result = test::runTovrinDev(args, {}, scratch.path());
    return {result.exitCode, nlohmann::json::parse(result.out, nullptr, false), result.err};
}

TEST(UpdatesCommand, TheDefaultBuildHasNoConfigurationButAHardenedOneReads) {
    const auto info = std::string(TOVRIN_BINARY_DIR) + "/share/tovrin/build-info.json";
    const CommandRun built = run({"updates", "config", "--identifier", "com.tovrin.mac", "--dict", info});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.out, (nlohmann::json{{"configuration", nullptr}, {"failedCheck", 2}}));

    test::TempFolder folder;
    const auto file = folder / "info.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool is started to read it. A named stream would still be open, perhaps with text
    // in its buffer.
    std::ofstream(file) << R"({"updates": {"feedURL": "https://u.tovrin.test/feed.xml",
        "publicKey": "KYhLZGgflrpdAYfel03VJVqRkJ4OiceLlc2VCuOAqKE=", "requireSignedFeed": true,
        "verifyBeforeExtraction": true, "signedFeedFailureExpiration": 0, "allowAutomaticUpdates": false,
        "automaticallyUpdate": false, "systemProfiling": false, "scripts": false,
        "OSLogPreferences": {"com.tovrin.mac.updates": {"DEFAULT-OPTIONS": {"Level": {"Enable": "Off", "Persist": "Off"}}}}}})";
    // The feed given on the command line equals the feedURL in the file. The next two runs reuse
    // the file and leave --feed out, so their failures come from the arguments, not from the
    // dictionary.
    const CommandRun hardened = run({"updates", "config", "--identifier", "com.tovrin.mac", "--dict", file.string(), "--feed",
                              "https://u.tovrin.test/feed.xml"});
    EXPECT_EQ(hardened.out["configuration"]["publicKey"], "KYhLZGgflrpdAYfel03VJVqRkJ4OiceLlc2VCuOAqKE=");
    EXPECT_EQ(hardened.out["failedCheck"], nullptr);
    const CommandRun compiledFeed = run({"updates", "config", "--identifier", "com.tovrin.mac", "--dict", file.string()});
    EXPECT_EQ(compiledFeed.out["failedCheck"], 4) << "no production feed compiled in";
    // This run lacks --feed just like the one before, yet it reports 1 and not 4: where both the
    // identifier and the feed are wrong, the identifier's check is the one named.
    const CommandRun devBuild = run({"updates", "config", "--identifier", "com.tovrin.dev", "--dict", file.string()});
    EXPECT_EQ(devBuild.out["failedCheck"], 1);
}

TEST(UpdatesCommand, TheBuildWritesItsUpdateKeysOnlyWithAFeed) {
    test::TempFolder folder;
    // Runs the CMake script the way a build step would. The -D definitions stand before -P because
    // CMake's script mode needs them there, and paths and feed are shell-quoted because the
    // command goes through a shell. The public key is passed on both calls, so the feed alone
    // decides whether the updates object is written.
    const auto write = [&](const std::string& name, const std::string& feed) {
        const auto file = folder / name;
        const std::string command = "cmake -DSOURCE_DIR=" + test::shellQuote(TOVRIN_SOURCE_DIR) +
                                    " -DOUTPUT=" + test::shellQuote(file.string()) + " -DVERSION=1.0 -DBUILD=7" +
                                    " -DUPDATE_FEED_URL=" + test::shellQuote(feed) +
                                    " -DUPDATE_PUBLIC_KEY=KYhLZGgflrpdAYfel03VJVqRkJ4OiceLlc2VCuOAqKE= -P " +
                                    test::shellQuote(std::string(TOVRIN_SOURCE_DIR) + "/cmake/WriteBuildInfo.cmake");
        // EXPECT and not ASSERT, since the lambda returns a value and ASSERT macros need a
        // function returning void. After a failed script the path is still returned, and the reads
        // below then fail as well.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return file.string();
    };
    const std::string plain = write("plain.json", "");
    EXPECT_FALSE(nlohmann::json::parse(std::ifstream(plain)).contains("updates"));
    const std::string configured = write("configured.json", "https://u.tovrin.test/feed.xml");
    // Closes the loop between writer and reader: the file the script has just written must get
    // through the same checks as the handwritten dictionary in the test above.
    const CommandRun read = run({"updates", "config", "--identifier", "com.tovrin.mac", "--dict", configured, "--feed",
                                 "https://u.tovrin.test/feed.xml"});
    EXPECT_EQ(read.out["configuration"]["feedURL"], "https://u.tovrin.test/feed.xml") << read.out.dump();
}

TEST(UpdatesCommand, VetAndMapAnswerInJson) {
    // The list ends in --download without its value, so whatever is appended first must be the
    // URL. Any other option has to come after it.
    const std::vector<std::string> offer{"updates", "vet", "--display", "1.2.0", "--build", "12", "--running", "11",
                                         "--download-host", "dl.tovrin.test", "--web-host", "tovrin.test", "--download"};
    struct Row {
        std::string download;
        // The number of the broken rule, or null for an offer that passes; the expected passes
        // flag is derived from it.
        nlohmann::json broken;
    };
    // The second row names port 443, which is already the default for https, and still breaks rule
    // 2, so the rule looks at how the URL is written. The third row keeps the right host and
    // suffix but has a .. segment in its path, which breaks rule 4.
    for (const Row& row : std::vector<Row>{{"https://dl.tovrin.test/releases/Tovrin-1.2.0.dmg", nullptr},
                                           {"https://dl.tovrin.test:443/releases/Tovrin-1.2.0.dmg", 2},
                                           {"https://dl.tovrin.test/releases/../Tovrin-1.2.0.dmg", 4}}) {
        auto args = offer;
        args.push_back(row.download);
        const CommandRun vetted = run(args);
        EXPECT_EQ(vetted.out, (nlohmann::json{{"passes", row.broken.is_null()}, {"brokenRule", row.broken}})) << row.download;
    }
    auto zip = offer;
    // The URL goes in first to complete the open --download, then the suffix option follows. The
    // .dmg rows above pass without --suffix, so a .zip needs it spelled out here.
    zip.insert(zip.end(), {"https://dl.tovrin.test/releases/Tovrin.zip", "--suffix", ".zip"});
    EXPECT_EQ(run(zip).out["passes"], true) << "the package suffix is a parameter";

    // Code 5 and code 3 share a domain but part ways: 5 is a cancellation with its own status, 3 a
    // network failure. A domain outside the known ones falls through to failed:unexpected.
    const CommandRun cancelled = run({"updates", "map", "--domain", "tovrin.network", "--code", "5"});
    EXPECT_EQ(cancelled.out, (nlohmann::json{{"status", "cancelled"},
                                             {"message", "The update was cancelled. You can check again."}}));
    EXPECT_EQ(run({"updates", "map", "--domain", "tovrin.network", "--code", "3"}).out["status"], "failed:network");
    EXPECT_EQ(run({"updates", "map", "--domain", "org.example", "--code", "1"}).out["status"], "failed:unexpected");
}

TEST(UpdatesCommand, RunPrintsTheServiceAfterEachStep) {
    // Each check takes the next scripted result, while report:finished and auto-on take none. So
    // the two results serve the first and third steps, and the output has one entry for each of
    // the four steps.
    const CommandRun offline = run({"updates", "run", "--script", "failed:network,noUpdate", "--steps",
                             "check,report:finished,check,auto-on"});
    ASSERT_EQ(offline.exitCode, 0) << offline.err;
    ASSERT_EQ(offline.out.size(), 4u);
    EXPECT_EQ(offline.out[0]["status"], "failed:network");
    EXPECT_EQ(offline.out[0]["lastCheck"], "2026-12-01T09:30:00Z");
    EXPECT_EQ(offline.out[1]["status"], "failed:network") << "finished keeps the failure";
    EXPECT_EQ(offline.out[2]["status"], "noUpdate");
    EXPECT_EQ(offline.out[2]["message"], "No compatible update is available.");
    // One minute after the first check, although another step lies between the two, so the times
    // follow a scripted clock and can be compared exactly.
    EXPECT_EQ(offline.out[2]["lastCheck"], "2026-12-01T09:31:00Z");
    EXPECT_EQ(offline.out[3]["automaticallyChecks"], true);
    // Read after the last step, the list still holds the single code of the first failure: codes
    // pile up over the run, and neither the finished report nor the noUpdate result adds one.
    EXPECT_EQ(offline.out[3]["reportedCodes"], nlohmann::json::array({"TVR-APP-0004"}));

    // Consent is given on purpose. Without a configuration even that must not create a driver,
    // start the service or report a code, whichever step is tried.
    const CommandRun unconfigured = run({"updates", "run", "--no-configuration", "--consent", "--steps", "check,auto-on,resume"});
    for (const auto& step : unconfigured.out) {
        EXPECT_EQ(step["status"], "failed:configuration");
        EXPECT_EQ(step["driversMade"], 0);
        EXPECT_EQ(step["reportedCodes"], nlohmann::json::array());
        EXPECT_EQ(step["started"], false);
    }

    // The value is a domain and a code joined by a colon. The start fails for the first check
    // alone, so the second check must try to start again and not stay stuck on the earlier
    // failure.
    const CommandRun retried = run({"updates", "run", "--start-throws", "network:3", "--steps", "check,check"});
    EXPECT_EQ(retried.out[0]["status"], "failed:network");
    EXPECT_EQ(retried.out[0]["started"], false);
    EXPECT_EQ(retried.out[1]["started"], true);
    EXPECT_EQ(retried.out[1]["status"], "noUpdate");

    // The service does start here, but a driver that cannot check leaves the status at idle and
    // does not turn it into a failure.
    const CommandRun cannotCheck = run({"updates", "run", "--cannot-check", "--steps", "check"});
    EXPECT_EQ(cannotCheck.out[0]["status"], "idle");
    EXPECT_EQ(cannotCheck.out[0]["started"], true);

    EXPECT_EQ(run({"updates", "run", "--steps", "resume"}).out[0]["driversMade"], 0) << "no consent";
    EXPECT_EQ(run({"updates", "run", "--consent", "--steps", "resume"}).out[0]["started"], true);
}

TEST(UpdatesCommand, BadArgumentsFailWithAMessage) {
    // The first row spells out its type because the loop deduces the element type from it; bare
    // braces alone could not be deduced. Each row is wrong in one way: an unknown step after a
    // valid one, an unknown scripted failure, codes that are not numbers, an offer without its
    // other options, and a dictionary that cannot be read.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"updates", "run", "--steps", "check,jump"},
          {"updates", "run", "--script", "failed:offline", "--steps", "check"},
          {"updates", "run", "--start-throws", "network:x", "--steps", "check"},
          {"updates", "map", "--domain", "tovrin.network", "--code", "five"},
          {"updates", "vet", "--download", "https://dl.tovrin.test/releases/a.dmg"},
          {"updates", "config", "--identifier", "com.tovrin.mac", "--dict", "/nonexistent/info.json"}}) {
        const CommandRun failed = run(args);
        EXPECT_NE(failed.exitCode, 0) << args[1];
        EXPECT_FALSE(failed.err.empty()) << args[1];
    }
}

}  // namespace
}  // namespace tovrin
