/*
 * Pins down what makes two revisions of a file equal: its byte size and its modification time. The
 * first test takes one file through a chain of rewrites, setting the time by hand after each, and
 * compares the results with the first revision, so its steps depend on their order. The second
 * gathers paths that yield no revision.
 */
#include "Tovrin/documentrendering/document_content_revision.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace tovrin {
namespace {

void setModificationTime(const std::filesystem::path& path, std::time_t seconds, long nanoseconds) {
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(DocumentContentRevision, ChangesWithTheSizeOrTheModificationTimeOnly) {
    test::TempFolder folder;
    const auto path = folder / "notes.txt";
    std::ofstream(path) << "abc";
    setModificationTime(path, 1'700'000'000, 250'000'000);

    const auto first = DocumentContentRevision::current(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 3);
    // The expected date is 721,692,800.25, so the quarter second has to survive the conversion.
    EXPECT_DOUBLE_EQ(first->modificationDate, 1'700'000'000.25 - 978'307'200);
    EXPECT_EQ(DocumentContentRevision::current(path), first);

    std::ofstream(path, std::ios::app) << "d";
    // Appending moves the time, so it is put back and the size alone tells the two revisions
    // apart.
    setModificationTime(path, 1'700'000'000, 250'000'000);
    const auto appended = DocumentContentRevision::current(path);
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->size, 4);
    EXPECT_NE(appended, first);

    std::ofstream(path, std::ios::trunc) << "xyz";
    setModificationTime(path, 1'700'000'001, 0);
    const auto rewritten = DocumentContentRevision::current(path);
    EXPECT_NE(rewritten, first);
    EXPECT_EQ(rewritten->size, first->size);

    // The older time restored on a file of the old size is the old revision.
    setModificationTime(path, 1'700'000'000, 250'000'000);
    // The file now holds xyz where the first revision saw abc, so the bytes take no part.
    EXPECT_EQ(DocumentContentRevision::current(path), first);

    // A link is followed to its file.
    const auto link = folder / "link.txt";
    std::filesystem::create_symlink(path, link);
    EXPECT_EQ(DocumentContentRevision::current(link), first);
}

TEST(DocumentContentRevision, NothingWithoutAFileOfContent) {
    test::TempFolder folder;
    EXPECT_EQ(DocumentContentRevision::current(folder / "missing.txt"), std::nullopt);
    EXPECT_EQ(DocumentContentRevision::current(folder.path()), std::nullopt);
    EXPECT_EQ(DocumentContentRevision::current(""), std::nullopt);
    const auto fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(DocumentContentRevision::current(fifo), std::nullopt);
}

}  // namespace
}  // namespace tovrin
