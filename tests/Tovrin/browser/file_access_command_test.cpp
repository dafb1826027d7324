// tovrin-dev files availability and files prepare, through the built tool.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace tovrin;
using Json = nlohmann::json;

TEST(FileAccessCommand, AvailabilityOfEachPath) {
    test::TempFolder root;
    std::ofstream(root / "clip.mov") << "bytes";
    // cloud.mov is named twice, first as the value of --placeholder and then as a path to report
    // on, so four results come back. The file is never created.
    const auto run = test::runTovrinDev({"files", "availability", (root / "clip.mov").string(),
                                         (root / "gone.mov").string(), root.path().string(), "--placeholder",
                                         (root / "cloud.mov").string(), (root / "cloud.mov").string()},
                                        {}, root.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json out = Json::parse(run.out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]["path"], (root / "clip.mov").string());
    EXPECT_EQ(out[0]["state"], "local");
    EXPECT_EQ(out[1]["state"], "unavailable");
    EXPECT_EQ(out[1]["reason"], "missing");
    EXPECT_EQ(out[2]["state"], "local");
    EXPECT_EQ(out[3]["state"], "cloudOnly");
    // A placeholder declared on the command line names no provider, which is printed as null.
    EXPECT_EQ(out[3]["provider"], nullptr);

    // With no path to report on, the command fails instead of printing an empty list.
    const auto usage = test::runTovrinDev({"files", "availability"}, {}, root.path());
    EXPECT_NE(usage.exitCode, 0);
}

TEST(FileAccessCommand, PrepareReportsEachOutcomeAndFailsWhenOneFails) {
    test::TempFolder root;
    std::ofstream(root / "clip.mov") << "bytes";
    std::ofstream(root / "cloud.mov") << "provider bytes";
    std::ofstream(root / "cloud.pdf") << "%PDF";
    const auto clip = (root / "clip.mov").string(), cloud = (root / "cloud.mov").string(),
               gone = (root / "gone.mov").string(), pdf = (root / "cloud.pdf").string();

    // A video is time-based, so its placeholder may be read through; the bytes written above give
    // that read something to find.
    const auto good = test::runTovrinDev({"files", "prepare", "--kind", "video", clip, "--placeholder", cloud, cloud},
                                         {}, root.path());
    // Prints both streams on failure, because the outcome of each file is reported in the normal
    // output.
    ASSERT_EQ(good.exitCode, 0) << good.err << good.out;
    const Json read = Json::parse(good.out);
    ASSERT_EQ(read.size(), 2u);
    // Comparing whole objects also proves that a success carries no reason or error member.
    EXPECT_EQ(read[0], (Json{{"path", clip}, {"ok", true}, {"url", clip}, {"observed", "local"}}));
    // The placeholder was read through, so it is now on this computer.
    EXPECT_EQ(read[1], (Json{{"path", cloud}, {"ok", true}, {"url", cloud}, {"observed", "local"}}));

    // One failing file sets the exit code to 1, yet the output is still complete JSON with the
    // good file's result beside the bad one.
    const auto bad = test::runTovrinDev({"files", "prepare", "--kind", "video", clip, gone}, {}, root.path());
    EXPECT_EQ(bad.exitCode, 1);
    const Json failed = Json::parse(bad.out);
    EXPECT_EQ(failed[0]["ok"], true);
    EXPECT_EQ(failed[1]["ok"], false);
    EXPECT_EQ(failed[1]["reason"], "missing");
    EXPECT_EQ(failed[1]["error"], "This file is no longer at its expected location.");

    // Documents are not retrieved: the placeholder is refused although cloud.pdf exists and could
    // be read. It has no failure reason, and it is still observed as cloud-only because no read
    // took place.
    const auto document =
        test::runTovrinDev({"files", "prepare", "--kind", "document", "--placeholder", pdf, pdf}, {}, root.path());
    EXPECT_EQ(document.exitCode, 1);
    const Json refused = Json::parse(document.out);
    EXPECT_EQ(refused[0]["error"],
              "Tovrin doesn\xE2\x80\x99t download files. Show it in the file manager to download it, then open it here.");
    EXPECT_EQ(refused[0]["reason"], nullptr);
    EXPECT_EQ(refused[0]["observed"], "cloudOnly");

    // "movie" is not one of the raw kind names, so the arguments are rejected with a message and
    // no file is reported on.
    const auto kind = test::runTovrinDev({"files", "prepare", "--kind", "movie", clip}, {}, root.path());
    EXPECT_NE(kind.exitCode, 0);
    EXPECT_NE(kind.err.find("unknown kind"), std::string::npos);
}
