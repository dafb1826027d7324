/*
 * Runs copyItemTree and totalByteCount against real files in a temporary folder. A test builds its
 * source with write or plain system calls, copies it, and then inspects the destination through
 * read, stat or the extended attributes. The copy helper records the running totals handed to the
 * progress callback; tests that expect an exception call copyItemTree directly. Extended
 * attributes and ACLs depend on the file system, so those checks are left out where it lacks them.
 */
#include "Tovrin/core/core.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Owns one scratch folder for each test. GoogleTest builds a new fixture object for every test, so
// no files carry over from one to the next.
class FileTreeCopy : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tovrin-copy-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Gives the owner access to the top folder again, in case a test took it away. Folders
        // further down are not touched, so a test that leaves a write-protected folder there
        // should leave it empty, or its contents cannot be removed. Errors are ignored so that
        // clean-up does not fail a test.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_dir, ignored);
    }

    // Makes missing parent folders and replaces a file that is already there. Returns the full
    // path, ready to be used as a source.
    fs::path write(const fs::path& relative, const std::string& bytes) {
        const fs::path path = m_dir / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the bytes are
        // written out before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Follows links, and gives an empty string both for an empty file and for one that cannot be
    // opened.
    static std::string read(const fs::path& path) {
        std::ostringstream out;
        out << std::ifstream(path, std::ios::binary).rdbuf();
        return out.str();
    }

    // Copies with progress recorded; returns the totals reported.
    std::vector<std::int64_t> copy(const fs::path& from, const fs::path& to, std::function<bool()> cancel = {}) {
        std::vector<std::int64_t> totals;
        std::int64_t total = 0;
        copyItemTree(from, to, total, [&](std::int64_t t) { totals.push_back(t); }, cancel);
        // The total is passed by reference and counts up during the copy. It must end at the last
        // reported value, or stay 0 when nothing was reported.
        EXPECT_EQ(total, totals.empty() ? 0 : totals.back());
        return totals;
    }

    fs::path m_dir;
};

TEST_F(FileTreeCopy, ReportsProgressPerMebibyte) {
    // An empty file reports nothing, and one of exactly a mebibyte reports once, with no extra
    // step at its end. The last case is 2.5 MiB: two full chunks bring the total to 1,048,576 and
    // 2,097,152, and the remaining 524,288 bytes to 2,621,440.
    const struct {
        std::size_t size;
        std::vector<std::int64_t> totals;
    } cases[] = {
        {0, {}},
        {1, {1}},
        {1'048'576, {1'048'576}},
        {2'621'440, {1'048'576, 2'097'152, 2'621'440}},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string bytes(c.size, '\0');
        // Neighbouring bytes differ (3, 10, 17 and so on), so a block left as zeros would not pass
        // for the real content.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + 3);
        const auto source = write("src" + std::to_string(n), bytes);
        // The number goes up only here, so source and destination of one case share it and no
        // destination is used twice.
        const auto destination = m_dir / ("dst" + std::to_string(n++));
        EXPECT_EQ(copy(source, destination), c.totals) << c.size;
        EXPECT_EQ(read(destination), bytes);
    }
}

TEST_F(FileTreeCopy, CopiesChildrenInByteOrderAndKeepsRelativeLinks) {
    // Each file holds its own name, which gives the sizes used below. The order is by byte value,
    // so capital Z comes before a; a dictionary order would copy alpha before Zeta and report 1,
    // 6, 10 in place of 1, 5, 10.
    for (const char* name : {"beta", "alpha", "Zeta"}) write(fs::path("tree") / name, name);
    write("tree/.hidden", "h");
    write("tree/sub/inner.txt", "inner");
    fs::create_symlink("sub/inner.txt", m_dir / "tree/link");
    // The target does not exist, so the copy succeeds only if links are recreated and not
    // followed. Links add nothing to the progress either: seven entries to copy outside folders,
    // but five steps.
    fs::create_symlink("/nonexistent/target", m_dir / "tree/dangling");

    // Each file's size tells which one a progress step belongs to:
    // .hidden(1) Zeta(4) alpha(5) beta(4) sub/inner.txt(5).
    EXPECT_EQ(copy(m_dir / "tree", m_dir / "copy"), (std::vector<std::int64_t>{1, 5, 10, 14, 19}));

    EXPECT_EQ(fs::read_symlink(m_dir / "copy/link"), "sub/inner.txt");
    EXPECT_EQ(fs::read_symlink(m_dir / "copy/dangling"), "/nonexistent/target");
    // The relative link now leads to the inner.txt inside the copy, because its text was carried
    // over unchanged.
    EXPECT_EQ(read(m_dir / "copy/link"), "inner");
    EXPECT_EQ(read(m_dir / "copy/.hidden"), "h");
}

TEST_F(FileTreeCopy, CancellationStopsBetweenChunks) {
    const auto source = write("big", std::string(2'621'440, 'b'));
    // The callback counts its calls: 1 before the item, 2 before the first chunk, 3 before the
    // second. The third is the first above 2, so exactly one chunk of 1,048,576 bytes has been
    // written.
    int asked = 0;
    std::int64_t total = 0;
    std::vector<std::int64_t> totals;
    // Asked before the item, then before each chunk: true after the first chunk.
    EXPECT_THROW(copyItemTree(source, m_dir / "partial", total, [&](std::int64_t t) { totals.push_back(t); },
                              [&] { return ++asked > 2; }),
                 CancellationError);
    EXPECT_EQ(totals, std::vector<std::int64_t>{1'048'576});
    // The partial file stays behind after a cancellation; removing it is left to the caller.
    EXPECT_EQ(fs::file_size(m_dir / "partial"), 1'048'576u);

    // Cancelled before anything: nothing is created.
    EXPECT_THROW(copyItemTree(source, m_dir / "never", total, {}, [] { return true; }), CancellationError);
    // symlink_status does not follow links, so even a dangling link left at the destination would
    // be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "never")));
}

TEST_F(FileTreeCopy, RefusesExistingDestinationsAndMissingParents) {
    const auto source = write("file", "new");
    write("taken", "old");
    fs::create_directory(m_dir / "folder");
    std::int64_t total = 0;
    // An occupied destination gives EEXIST whether the source is a file or a folder. A missing
    // parent folder and a missing source both give ENOENT, so the parent is not created on the
    // way.
    const struct {
        fs::path from;
        fs::path to;
        int error;
    } cases[] = {
        {source, m_dir / "taken", EEXIST},
        {m_dir / "folder", m_dir / "taken", EEXIST},
        {source, m_dir / "missing/parent/file", ENOENT},
        {m_dir / "nothing-here", m_dir / "out", ENOENT},
    };
    for (const auto& c : cases) {
        try {
            // The empty functions show that both progress and cancellation may be left out.
            copyItemTree(c.from, c.to, total, {}, {});
            ADD_FAILURE() << c.to << " was written";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), c.error) << error.what();
        }
    }
    // A refused copy must leave the content of the occupied destination as it was.
    EXPECT_EQ(read(m_dir / "taken"), "old");
}

// Only a taken top-level destination is CopyDestinationExistsError: a caller
// cleaning up after a failed copy must leave that one alone.
TEST_F(FileTreeCopy, TellsATakenDestinationFromOtherFailures) {
    const auto file = write("file", "new");
    fs::create_directory(m_dir / "folder");
    ASSERT_EQ(::symlink("file", (m_dir / "link").c_str()), 0);
    write("taken", "old");
    std::int64_t total = 0;
    // Tries a file, a folder and a link as the source, since each must report an occupied
    // destination with the same exception type.
    for (const auto& source : {file, m_dir / "folder", m_dir / "link"})
        EXPECT_THROW(copyItemTree(source, m_dir / "taken", total, {}, {}), CopyDestinationExistsError) << source;
    // The specific handler has to come first: CopyDestinationExistsError is also a
    // std::system_error, and the general handler would otherwise take it.
    try {
        copyItemTree(file, m_dir / "missing/parent/file", total, {}, {});
        ADD_FAILURE() << "copied into a missing folder";
    } catch (const CopyDestinationExistsError&) {
        ADD_FAILURE() << "a missing parent is no taken destination";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
    EXPECT_EQ(read(m_dir / "taken"), "old");
}

TEST_F(FileTreeCopy, CarriesModesTimesAndUserXattrs) {
    const auto file = write("meta/file", "content");
    // Stays empty, so that it can still be deleted once it is write-protected.
    fs::create_directory(m_dir / "meta/locked");
    // chmod sets the mode exactly, whereas the mode of a newly created file is cut down by the
    // umask.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Not every file system takes user attributes, so the result is remembered and the check at
    // the end runs only if this worked.
    const bool xattrs = ::setxattr(file.c_str(), "user.tovrin.test", "v1", 2, 0) == 0;
    // The first entry is the access time and the second the modification time; only the second is
    // checked below.
    const struct timespec fileTimes[2] = {{1'600'000'000, 123'456'789}, {1'500'000'000, 987'654'321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), fileTimes, 0), 0);
    ASSERT_EQ(::chmod((m_dir / "meta/locked").c_str(), 0555), 0);
    const struct timespec dirTimes[2] = {{1'400'000'000, 5}, {1'300'000'000, 7}};
    // The folder's times are set after its children exist, because creating an entry would update
    // its modification time. The chmod that follows does not affect that time.
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_dir / "meta").c_str(), dirTimes, 0), 0);
    ASSERT_EQ(::chmod((m_dir / "meta").c_str(), 0750), 0);

    copy(m_dir / "meta", m_dir / "copy");

    struct stat st {};
    ASSERT_EQ(::stat((m_dir / "copy/file").c_str(), &st), 0);
    // The mask removes the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'500'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987'654'321);
    ASSERT_EQ(::stat((m_dir / "copy/locked").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    // The folder's metadata comes after its children, so its date survives them.
    ASSERT_EQ(::stat((m_dir / "copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'300'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    if (xattrs) {
        // The attribute is stored as two bytes with no terminator; the zeroed buffer supplies one
        // for the string comparison.
        char value[8] = {};
        EXPECT_EQ(::getxattr((m_dir / "copy/file").c_str(), "user.tovrin.test", value, sizeof value), 2);
        EXPECT_STREQ(value, "v1");
    }
}

// Returns the raw bytes of the attribute. The string is empty on any error, including an absent
// attribute or one longer than 256 bytes, so callers must check for that before comparing two
// results.
std::string aclOf(const fs::path& path, const char* name) {
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string() : std::string(value, std::size_t(size));
}

TEST_F(FileTreeCopy, CarriesAccessAndDefaultAcls) {
    write("acl/sub/file", "x");
    // Gives the file an access ACL and its folder a default ACL, the kind that new entries
    // inherit. They are separate attributes, so each has to be carried over.
    const std::string command = "setfacl -m u:nobody:rw '" + (m_dir / "acl/sub/file").string() + "' && setfacl -d -m u:nobody:rx '" +
                                (m_dir / "acl/sub").string() + "'";
    // A missing setfacl command ends up here as well as a file system without ACLs.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no ACLs on this file system";
    copy(m_dir / "acl", m_dir / "copy");
    const std::string access = aclOf(m_dir / "acl/sub/file", "system.posix_acl_access");
    const std::string defaults = aclOf(m_dir / "acl/sub", "system.posix_acl_default");
    // Without these two checks, a source and a copy that both lack an ACL would compare as equal.
    ASSERT_FALSE(access.empty());
    ASSERT_FALSE(defaults.empty());
    EXPECT_EQ(aclOf(m_dir / "copy/sub/file", "system.posix_acl_access"), access);
    EXPECT_EQ(aclOf(m_dir / "copy/sub", "system.posix_acl_default"), defaults);
}

TEST_F(FileTreeCopy, RecreatesFifosAndRefusesSockets) {
    ASSERT_EQ(::mkfifo((m_dir / "pipe").c_str(), 0604), 0);
    copy(m_dir / "pipe", m_dir / "pipe-copy");  // would block for ever if the FIFO were opened
    struct stat st {};
    // lstat looks at the entry itself without opening it or following a link.
    ASSERT_EQ(::lstat((m_dir / "pipe-copy").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (m_dir / "sock").string();
    // The strict comparison leaves room for the terminating zero, which the zeroed address already
    // holds.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket entry in the folder.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::int64_t total = 0;
    try {
        copyItemTree(m_dir / "sock", m_dir / "sock-copy", total, {}, {});
        ADD_FAILURE() << "a socket was copied";
    } catch (const std::system_error& error) {
        // The text must name the cause, since the error code alone would not tell the user that
        // the item is a socket.
        EXPECT_NE(std::string(error.what()).find("socket"), std::string::npos) << error.what();
    }
    ::close(fd);
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "sock-copy")));
}

TEST_F(FileTreeCopy, TotalByteCountSkipsLinks) {
    write("count/ten", std::string(10, 'x'));
    write("count/deep/twenty", std::string(20, 'y'));
    const auto huge = write("huge", "");
    // Sets the length without writing data. Following the link to this file would give
    // 1,000,000,030 in place of 30, so a mistake cannot go unnoticed.
    ASSERT_EQ(::truncate(huge.c_str(), 1'000'000'000), 0);  // sparse
    fs::create_symlink(huge, m_dir / "count/link-to-huge");
    // Points back to a folder that contains count, so a walk that followed links would come round
    // to itself.
    fs::create_directory_symlink(m_dir, m_dir / "count/loop");
    ::mkfifo((m_dir / "count/pipe").c_str(), 0600);

    EXPECT_EQ(totalByteCount(m_dir / "count"), 30);
    // A link given as the starting point counts as 0 too, so the rule does not apply only to
    // entries found inside a folder.
    EXPECT_EQ(totalByteCount(m_dir / "count/link-to-huge"), 0);
    EXPECT_EQ(totalByteCount(m_dir / "count/pipe"), 0);
    EXPECT_EQ(totalByteCount(huge), 1'000'000'000);
    // A missing item is an error and not a size of 0, which would look like an empty file.
    EXPECT_THROW(totalByteCount(m_dir / "missing"), std::system_error);
}

}  // namespace
}  // namespace tovrin
