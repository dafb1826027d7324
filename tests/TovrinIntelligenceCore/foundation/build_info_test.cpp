/*
 * Checks how the install prefix is derived from an executable's path, and how build information is
 * read from JSON. The last test runs the same lookup on the test executable itself, so it depends
 * on where the build puts that file.
 */
#include "TovrinIntelligenceCore/foundation/build_info.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(BuildInfo, PrefixOfExecutable) {
    // The prefix is normally the folder above the executable's own. Only libexec/tovrin loses one
    // level more, so libexec/other stops at /opt/x/libexec.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/tovrin", "/usr"},
        {"/usr/libexec/tovrin/tovrin-agent", "/usr"},
        {"/opt/x/bin/tovrin-dev", "/opt/x"},
        {"/opt/x/libexec/other/tovrin-agent", "/opt/x/libexec"},
    };
    for (auto [exe, prefix] : cases) EXPECT_EQ(installPrefixOfExecutable(exe), std::filesystem::path(prefix)) << exe;
    EXPECT_EQ(buildInfoPath("/usr"), std::filesystem::path("/usr/share/tovrin/build-info.json"));
}

TEST(BuildInfo, ReadsOnlyJsonObjects) {
    test::TempFolder tmp;
    const auto file = tmp / "build-info.json";
    // Nothing has been written yet: a missing file gives an empty result, just as malformed JSON
    // does below.
    EXPECT_FALSE(readBuildInfo(file));
    ASSERT_FALSE(writeFileAtomically(file, "[1,2]"));
    EXPECT_FALSE(readBuildInfo(file));
    ASSERT_FALSE(writeFileAtomically(file, "{not json"));
    EXPECT_FALSE(readBuildInfo(file));
    ASSERT_FALSE(writeFileAtomically(file, R"({"version":"0.1.0","build":"7","sourceCommit":42})"));
    auto info = readBuildInfo(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version(), "0.1.0");
    EXPECT_EQ(info->build(), "7");
    EXPECT_FALSE(info->sourceCommit());  // not a string
}

TEST(BuildInfo, TheBuildTreeCarriesItsOwnBuildInfo) {
    // Test executables sit in <build>/bin, like installed programs in <prefix>/bin.
    auto info = currentBuildInfo();
    ASSERT_TRUE(info) << currentExecutablePath();
    EXPECT_TRUE(info->version());
    EXPECT_TRUE(info->build());
}
