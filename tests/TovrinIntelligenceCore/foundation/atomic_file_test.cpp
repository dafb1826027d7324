#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include "tests/support/bounded_child.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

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

// A sidecar beside a long-named media file: the temporary's name would pass
// the 255-byte limit if it kept the whole name.
TEST(AtomicFile, NamesUpToTheLimitAreWrittenAndLeaveNoTemporary) {
    TempFolder tmp;
    std::string accents;
    for (int i = 0; i < 127; ++i) accents += "\u00e9";
    const std::vector<std::string> names{std::string(200, 'a'), std::string(243, 'b'), std::string(244, 'c'),
                                         std::string(255, 'd'), accents, accents + "x"};
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        const auto file = tmp / name;
        ASSERT_FALSE(writeFileAtomically(file, "first"));
        ASSERT_FALSE(writeFileAtomically(file, "second"));
        std::string text;
        ASSERT_FALSE(readFile(file, text));
        EXPECT_EQ(text, "second");
        EXPECT_EQ(entryCount(tmp.path()), 1u);
        std::filesystem::remove(file);
    }
    EXPECT_EQ(writeFileAtomically(tmp / std::string(256, 'e'), "x"), std::errc::filename_too_long);
    // A failed rename under a long name still removes its temporary.
    std::filesystem::create_directories(tmp / std::string(250, 'f') / "child");
    EXPECT_TRUE(writeFileAtomically(tmp / std::string(250, 'f'), "x"));
    EXPECT_EQ(entryCount(tmp.path()), 1u);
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

TEST(AtomicFile, WriteAllToDescriptorWritesEveryByteOrSaysWhy) {
    // More than a pipe holds at once, read on the other side as it comes.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const std::string big(200000, 'q');
    std::string read;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) read.append(buffer, static_cast<std::size_t>(n));
    });
    EXPECT_FALSE(writeAllToDescriptor(fds[1], big));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(read, big);
    EXPECT_EQ(writeAllToDescriptor(-1, "x"), std::errc::bad_file_descriptor);
}

// A FIFO, a device or a folder where a support file should be: refused at
// once with EINVAL or EISDIR, never read (a FIFO would block the open, a
// device would feed bytes for ever). A link to a regular file still reads.
TEST(AtomicFile, ReadsOnlyRegularFiles) {
    TempFolder tmp;
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    ASSERT_FALSE(writeFileAtomically(tmp / "real", "bytes"));
    std::filesystem::create_symlink(tmp / "real", tmp / "link");
    std::filesystem::create_symlink(tmp / "fifo", tmp / "link to fifo");
    const struct {
        std::filesystem::path path;
        std::errc expected;
    } refused[] = {
        {tmp / "fifo", std::errc::invalid_argument},
        {tmp / "link to fifo", std::errc::invalid_argument},
        {"/dev/null", std::errc::invalid_argument},
        {"/dev/zero", std::errc::invalid_argument},
        {tmp.path(), std::errc::is_a_directory},
    };
    for (const auto& c : refused) {
        const auto code = tovrin::test::exitCodeWithin([&] {
            std::string text = "unchanged";
            const auto error = readFile(c.path, text);
            return error == c.expected && text == "unchanged" ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.path << (code ? ": read" : ": did not return");
        if (code != 0) continue;
        std::error_code error;
        EXPECT_EQ(openRegularFileForReading(c.path, error), -1) << c.path;
        EXPECT_EQ(error, c.expected) << c.path;
    }

    std::string text;
    ASSERT_FALSE(readFile(tmp / "link", text));
    EXPECT_EQ(text, "bytes");
    std::error_code error;
    const int fd = openRegularFileForReading(tmp / "real", error);
    ASSERT_GE(fd, 0) << error.message();
    EXPECT_FALSE(error);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads block as usual
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
}

}  // namespace
