#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

using namespace tovrin;
using tovrin::test::TempFolder;

namespace {

unsigned modeOf(const std::filesystem::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

std::size_t entryCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(AtomicFile, WritesReplacesAndSetsMode) {
    TempFolder tmp;
    const auto file = tmp / "journal.json";
    ASSERT_FALSE(writeFileAtomically(file, "first", {0600}));
    EXPECT_EQ(modeOf(file), 0600u);
    ASSERT_FALSE(writeFileAtomically(file, "second", {0640}));
    std::string text;
    ASSERT_FALSE(readFile(file, text));
    EXPECT_EQ(text, "second");
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(entryCount(tmp.path()), 1u);  // no temporary left behind
}

TEST(AtomicFile, CreatesParentsOnlyWhenAsked) {
    TempFolder tmp;
    const auto file = tmp.path() / "a" / "b" / "f";
    EXPECT_EQ(writeFileAtomically(file, "x"), std::errc::no_such_file_or_directory);
    ASSERT_FALSE(writeFileAtomically(file, "x", {0600, 0700}));
    EXPECT_EQ(modeOf(tmp.path() / "a" / "b"), 0700u);
}

TEST(AtomicFile, FailedReplacementKeepsThePreviousFile) {
    TempFolder tmp;
    // A non-empty folder at the target: the rename fails after the temporary was written.
    const auto target = tmp / "target";
    std::filesystem::create_directories(target / "child");
    const auto err = writeFileAtomically(target, "new bytes");
    EXPECT_TRUE(err);
    EXPECT_TRUE(std::filesystem::is_directory(target / "child"));
    EXPECT_EQ(entryCount(tmp.path()), 1u);  // the temporary was removed
}

TEST(AtomicFile, ReadFileReportsErrno) {
    TempFolder tmp;
    std::string text = "unchanged";
    EXPECT_EQ(readFile(tmp / "missing", text), std::errc::no_such_file_or_directory);
    EXPECT_EQ(readFile(tmp.path(), text), std::errc::is_a_directory);
    EXPECT_EQ(text, "unchanged");
    std::string big(300000, 'z');
    ASSERT_FALSE(writeFileAtomically(tmp / "big", big));
    ASSERT_FALSE(readFile(tmp / "big", text));
    EXPECT_EQ(text, big);
}

}  // namespace
