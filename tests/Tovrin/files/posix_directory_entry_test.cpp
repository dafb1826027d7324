/*
 * Fills temporary folders with real files, links, pipes and subfolders and compares what the two
 * directory readers return. The readers' order is not relied on: results are sorted by name before
 * they meet the expected lists. Failures arrive as std::system_error, which a helper turns into a
 * plain errno value for comparison. A last test covers the mapping of error numbers that the
 * system does not know.
 */
#include "Tovrin/files/posix_directory_entry.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace tovrin {
namespace {

using test::TempFolder;

// Takes the entries by value so that a returned temporary can be sorted in place. Names are unique
// within a folder, so sorting by name alone gives one fixed order. It is byte order, and expected
// lists must be written in it.
std::vector<POSIXDirectoryEntry> sorted(std::vector<POSIXDirectoryEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

// Returns 0 when nothing is thrown, which equals none of the errno values expected below, so a
// reader that wrongly succeeds fails the comparison. Exceptions of other types pass through and
// fail the test.
int entriesErrorOf(const std::filesystem::path& folder) {
    try {
        readVisibleDirectoryEntries(folder);
    } catch (const std::system_error& error) {
        // An error value has meaning only within its category; the errno constants belong to the
        // generic one.
        EXPECT_EQ(error.code().category(), std::generic_category());
        return error.code().value();
    }
    return 0;
}

TEST(ReadVisibleDirectoryEntries, ListsOneLevelWithRecordKindsAndNoHiddenNames) {
    TempFolder dir;
    std::ofstream(dir / "clip.mov") << "x";
    std::ofstream(dir / ".hidden.mov") << "x";
    std::ofstream(dir / ".tovrin-partial-1.mov") << "x";
    std::filesystem::create_directory(dir / "sub");
    std::ofstream(dir / "sub" / "inner.mov") << "x";
    std::filesystem::create_directory(dir / ".git");
    std::filesystem::create_symlink(dir / "clip.mov", dir / "link.mov");
    // Links are reported as links and not followed, so one whose target does not exist is listed
    // like any other.
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::ofstream(dir / "naïve café.mp3") << "x";

    // The pipe is kept with kind unknown rather than dropped. inner.mov is absent because
    // subfolders are not entered, and names with a leading dot are left out for files and folders
    // alike.
    const std::vector<POSIXDirectoryEntry> expected = {
        {"clip.mov", POSIXDirectoryEntryKind::file},
        {"dangling", POSIXDirectoryEntryKind::symbolicLink},
        {"link.mov", POSIXDirectoryEntryKind::symbolicLink},
        {"naïve café.mp3", POSIXDirectoryEntryKind::file},
        {"pipe", POSIXDirectoryEntryKind::unknown},
        {"sub", POSIXDirectoryEntryKind::directory},
    };
    EXPECT_EQ(sorted(readVisibleDirectoryEntries(dir.path())), expected);
}

TEST(ReadVisibleDirectoryEntries, EmptyOrOnlyHiddenGivesNothing) {
    TempFolder dir;
    EXPECT_TRUE(readVisibleDirectoryEntries(dir.path()).empty());
    // A folder with only hidden names gives the same empty list as an empty folder, not an error.
    std::ofstream(dir / ".DS_Store") << "x";
    EXPECT_TRUE(readVisibleDirectoryEntries(dir.path()).empty());
}

TEST(ReadDirectoryEntries, KeepsHiddenNamesButNotTheDotEntries) {
    TempFolder dir;
    std::ofstream(dir / "clip.mov") << "x";
    std::ofstream(dir / ".hidden.mov") << "x";
    // Begins with two dots without being the parent entry, so a reader that dropped names by that
    // prefix would lose it.
    std::filesystem::create_directory(dir / "..x");
    const std::vector<POSIXDirectoryEntry> expected = {
        {"..x", POSIXDirectoryEntryKind::directory},
        {".hidden.mov", POSIXDirectoryEntryKind::file},
        {"clip.mov", POSIXDirectoryEntryKind::file},
    };
    EXPECT_EQ(sorted(readDirectoryEntries(dir.path())), expected);
}

TEST(ReadVisibleDirectoryEntries, FailuresCarryTheErrno) {
    TempFolder dir;
    std::ofstream(dir / "file.mov") << "x";
    EXPECT_EQ(entriesErrorOf(dir / "missing"), ENOENT);
    EXPECT_EQ(entriesErrorOf(dir / "file.mov"), ENOTDIR);
    // Root may read a folder whatever its mode bits say, so with mode 0 the listing would succeed
    // and EACCES would not appear.
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir / "locked");
        ::chmod((dir / "locked").c_str(), 0);
        EXPECT_EQ(entriesErrorOf(dir / "locked"), EACCES);
    }
}

TEST(ReadVisibleDirectoryEntries, ManyEntriesAllArrive) {
    TempFolder dir;
    // Each stream is a temporary closed at the end of its statement, so the loop does not hold 600
    // descriptors open. The names f0.jpg to f599.jpg are distinct, so the count of 600 shows
    // losses and repeats.
    for (int i = 0; i < 600; ++i) std::ofstream(dir / ("f" + std::to_string(i) + ".jpg")) << "x";
    EXPECT_EQ(readVisibleDirectoryEntries(dir.path()).size(), 600u);
}

TEST(PosixErrorCode, UnknownCodesBecomeIo) {
    // A known code passes unchanged. Zero has to become EIO because an error code of value 0 reads
    // as success, and negative or unknown numbers are mapped the same way.
    EXPECT_EQ(detail::posixErrorCode(ENOENT), ENOENT);
    EXPECT_EQ(detail::posixErrorCode(0), EIO);
    EXPECT_EQ(detail::posixErrorCode(-3), EIO);
    EXPECT_EQ(detail::posixErrorCode(100000), EIO);
}

}  // namespace
}  // namespace tovrin
