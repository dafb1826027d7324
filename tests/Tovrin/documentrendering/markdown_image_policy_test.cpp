// Which pictures a Markdown document may show: on a fake file system for the
// volumes, links and flags a test machine lacks, and on one real tree.
#include "Tovrin/documentrendering/markdown_image_policy.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace tovrin {
namespace {

using Policy = MarkdownImagePolicy;
using FileKind = Policy::FileKind;

// Asks the policy about picture references and compares its decision, either the resolved path to
// show or the reason for leaving a link. Most tests run on an in-memory file system, a map of
// paths plus a map of mount points, which the fixture fills with two volumes and each test
// extends. The policy sees just facts, link destinations and mount points, so it has to follow
// links itself. The last two tests build real trees, the final one to check that reading a picture
// repeats the checks after the decision.
class FakeFileSystem final : public Policy::FileSystem {
public:
    struct Entry {
        Policy::FileFacts facts;
        // As written in the link, so possibly relative; empty for the other kinds.
        std::string destination;
    };
    // Keyed by full path. Parents are not created along with a path, so folders have to be added
    // one by one.
    std::map<std::string, Entry> entries;
    std::map<std::string, std::uint64_t> mounts;  // mount point → device

    FakeFileSystem() {
        // The mounts come before the root folder, whose device is looked up in them.
        mounts["/"] = 1;
        mounts["/media/disk"] = 2;
        folder("/");
    }
    void folder(const std::string& path) { entries[path] = {{FileKind::directory, deviceOf(path)}, {}}; }
    void file(const std::string& path, bool local = true, bool dataless = false) {
        entries[path] = {{FileKind::regular, deviceOf(path), local, dataless}, {}};
    }
    // The device is that of the link's own place, not of its destination.
    void link(const std::string& path, const std::string& to) {
        entries[path] = {{FileKind::symbolicLink, deviceOf(path)}, to};
    }
    // A mount point returned by the lookup is a key of the map, so at() finds it; without any
    // match the device is 0.
    std::uint64_t deviceOf(const std::string& path) const {
        const auto point = mountPoint(path);
        return point ? mounts.at(*point) : 0;
    }

    // Describes the entry itself, so a link is reported as a link and its destination is left to
    // the caller.
    std::optional<Policy::FileFacts> facts(const std::string& path) const override {
        const auto found = entries.find(path);
        if (found == entries.end()) return std::nullopt;
        return found->second.facts;
    }
    std::optional<std::string> linkDestination(const std::string& path) const override {
        const auto found = entries.find(path);
        if (found == entries.end() || found->second.facts.kind != FileKind::symbolicLink) return std::nullopt;
        return found->second.destination;
    }
    // The longest matching mount point wins: "/media/disk/art" matches both "/" and "/media/disk"
    // and gets the latter. The slash added before the comparison keeps "/media/disk2" from
    // matching "/media/disk", and the root needs its own test because it already ends in one.
    std::optional<std::string> mountPoint(const std::string& path) const override {
        std::optional<std::string> best;
        for (const auto& [point, device] : mounts)
            if (point == "/" || path == point || path.starts_with(point + "/"))
                if (!best || point.size() > best->size()) best = point;
        return best;
    }
};

class MarkdownImagePolicyFake : public ::testing::Test {
protected:
    // Folders are listed with their parents, since the fake does not add them.
    MarkdownImagePolicyFake() {
        for (const char* path : {"/home", "/home/me", "/home/me/notes", "/home/me/notes/pics", "/home/me/other",
                                 "/media", "/media/disk", "/media/disk/docs", "/media/disk/art", "/etc"})
            fs.folder(path);
        fs.file("/home/me/notes/read.md");
        fs.file("/home/me/notes/a.png");
        fs.file("/home/me/notes/b.PNG");
        fs.file("/home/me/notes/c.tiff");
        fs.file("/home/me/notes/d.tif");
        fs.file("/home/me/notes/e.gif");
        fs.file("/home/me/notes/pics/f.jpg");
        fs.file("/home/me/other/g.png");
        fs.file("/media/disk/docs/read.md");
        fs.file("/media/disk/art/h.heic");
        fs.file("/etc/hostname");
    }
    Policy::Decision decide(const std::string& reference, const std::string& document = "/home/me/notes/read.md") {
        return Policy::decide(QUrl(QString::fromStdString(reference)), document, fs);
    }
    // Built anew for each test, so links and flags added in one do not reach another.
    FakeFileSystem fs;
};

TEST_F(MarkdownImagePolicyFake, ReferencesAndExtensionsAsATable) {
    struct Case {
        std::string reference;
        Policy::Decision expected;
    };
    const auto shown = [](const char* path) { return Policy::Decision::shown(path); };
    const auto link = [](std::string_view reason) { return Policy::Decision::link(std::string(reason)); };
    // The .tif and .gif files exist, so it is their extension that refuses them. An encoded slash
    // works like a plain one. A missing file gets the same reason as one out of bounds. In the
    // last row three steps up reach the root and the fourth stays there.
    const std::vector<Case> cases = {
        {"https://example.com/a.png", link(Policy::kNotBeside)},
        {"//example.com/a.png", link(Policy::kNotBeside)},
        {"file:///home/me/notes/a.png", link(Policy::kNotBeside)},
        {"/home/me/notes/a.png", link(Policy::kNotBeside)},
        {"", link(Policy::kNotBeside)},
        {"a.png", shown("/home/me/notes/a.png")},
        {"./pics/../a.png", shown("/home/me/notes/a.png")},
        {"b.PNG", shown("/home/me/notes/b.PNG")},
        {"c.tiff", shown("/home/me/notes/c.tiff")},
        {"d.tif", link(Policy::kFormat)},
        {"e.gif", link(Policy::kFormat)},
        {"pics/f.jpg", shown("/home/me/notes/pics/f.jpg")},
        {"pics%2Ff.jpg", shown("/home/me/notes/pics/f.jpg")},
        {"../other/g.png", shown("/home/me/other/g.png")},
        {"missing.png", link(Policy::kOutside)},
        {"../../../../etc/hostname.png", link(Policy::kOutside)},
    };
    for (const auto& c : cases) EXPECT_EQ(decide(c.reference), c.expected) << c.reference;
}

TEST_F(MarkdownImagePolicyFake, AnExternalVolumeKeepsItsPicturesAndNothingAboveItsMountPoint) {
    EXPECT_EQ(decide("../art/h.heic", "/media/disk/docs/read.md"), Policy::Decision::shown("/media/disk/art/h.heic"));
    // Three steps up from /media/disk/docs lead to the root, and the picture named there exists.
    // It is refused because the path leaves the document's volume.
    EXPECT_EQ(decide("../../../home/me/notes/a.png", "/media/disk/docs/read.md").reason, Policy::kOutside);
}

TEST_F(MarkdownImagePolicyFake, LinksOffTheStartUpVolumeOrToOtherKindsAreRefused) {
    fs.link("/home/me/notes/disk.png", "/media/disk/art/h.heic");
    // The link's name looks like a picture, but its destination has no picture extension, and the
    // destination decides.
    fs.link("/home/me/notes/text.png", "/etc/hostname");
    fs.link("/home/me/notes/rel.png", "pics/f.jpg");
    fs.folder("/home/me/notes/folder.png");
    EXPECT_EQ(decide("disk.png").reason, Policy::kOutside);
    EXPECT_EQ(decide("text.png").reason, Policy::kOutside);
    // A relative destination is resolved from the link's folder, and the decision names the final
    // file rather than the link.
    EXPECT_EQ(decide("rel.png"), Policy::Decision::shown("/home/me/notes/pics/f.jpg"));
    EXPECT_EQ(decide("folder.png").reason, Policy::kNotRegular);
}

TEST_F(MarkdownImagePolicyFake, AChainOf32LinksResolvesAnd33DoNot) {
    // Link 0 points to the picture and each later one to the link before it, so l31 needs 32 steps
    // and l32 needs 33.
    for (int i = 0; i < 33; ++i)
        fs.link("/home/me/notes/l" + std::to_string(i) + ".png", i == 0 ? "a.png" : "l" + std::to_string(i - 1) + ".png");
    EXPECT_EQ(decide("l31.png"), Policy::Decision::shown("/home/me/notes/a.png"));
    EXPECT_EQ(decide("l32.png").reason, Policy::kOutside);
}

TEST_F(MarkdownImagePolicyFake, DeviceNetworkAndDatalessFlagsDecideInThatOrder) {
    // Both flags are set here, so the reason shows that the network test comes before the one for
    // files not downloaded.
    fs.file("/home/me/notes/net.png", false, true);
    fs.file("/home/me/notes/cloud.png", true, true);
    fs.file("/home/me/notes/bind.png");
    // Changing the device after the entry is added leaves the mount lookup at "/", with device 1,
    // while the file claims 9. The comparison of devices has to notice this, as the path alone
    // does not give it away.
    fs.entries["/home/me/notes/bind.png"].facts.device = 9;
    EXPECT_EQ(decide("net.png").reason, Policy::kNetwork);
    EXPECT_EQ(decide("cloud.png").reason, Policy::kNotDownloaded);
    EXPECT_EQ(decide("bind.png").reason, Policy::kOtherVolume);
}

TEST_F(MarkdownImagePolicyFake, AFolderThatCannotBeCheckedRefusesEverything) {
    // The folder has no entry, and that reason takes precedence over the missing picture.
    EXPECT_EQ(decide("a.png", "/nowhere/read.md").reason, Policy::kFolderUnchecked);
    EXPECT_EQ(Policy::kFolderUnchecked, "The document\u2019s folder could not be checked.");
}

TEST(MarkdownImagePolicy, PathComponentsResolveDotsWithoutClimbingAboveTheRoot) {
    // Empty parts and single dots are dropped and ".." removes the part before it, here "c". With
    // nothing left to remove ".." has no effect, and an empty list joins to "/".
    EXPECT_EQ(Policy::joinedPath(Policy::pathComponents("/a//b/./c/../d")), "/a/b/d");
    EXPECT_EQ(Policy::joinedPath(Policy::pathComponents("/../../x")), "/x");
    EXPECT_EQ(Policy::joinedPath(Policy::pathComponents("/a/..")), "/");
}

TEST(MarkdownImagePolicy, ARealTreeWithSymbolicLinks) {
    test::TempFolder folder;
    // Resolved first, because the temporary folder may itself lie behind a link and the decisions
    // are compared with resolved paths.
    const auto root = std::filesystem::canonical(folder.path());
    std::filesystem::create_directories(root / "doc" / "pics");
    std::ofstream(root / "doc" / "read.md") << "# x\n";
    std::ofstream(root / "doc" / "pics" / "a.png") << "not decoded here";
    std::ofstream(root / "doc" / "note.txt") << "text";
    std::filesystem::create_directory_symlink("pics", root / "doc" / "alias");
    std::filesystem::create_symlink("note.txt", root / "doc" / "note.png");
    std::filesystem::create_symlink("/etc/hostname", root / "doc" / "host.png");
    std::filesystem::create_directory(root / "doc" / "dir.png");
    // Opening a FIFO for reading normally waits for a writer, so a decision that simply opened the
    // file would hang here.
    ASSERT_EQ(::mkfifo((root / "doc" / "pipe.png").c_str(), 0600), 0);
    const std::string document = (root / "doc" / "read.md").string();
    const auto decide = [&](const char* reference) { return Policy::decide(QUrl(reference), document); };

    EXPECT_EQ(decide("alias/a.png"), Policy::Decision::shown((root / "doc" / "pics" / "a.png").string()));
    EXPECT_EQ(decide("alias/a.png").url().toLocalFile().toStdString(), (root / "doc" / "pics" / "a.png").string());
    EXPECT_EQ(decide("note.png").reason, Policy::kOutside);
    EXPECT_EQ(decide("dir.png").reason, Policy::kNotRegular);
    EXPECT_EQ(decide("pipe.png").reason, Policy::kNotRegular);
    EXPECT_EQ(decide("missing.png").reason, Policy::kOutside);
    // /etc is on the start-up volume; the picture test is the hostname's own extension.
    EXPECT_FALSE(decide("host.png").isDisplay());
}

// The picture is read again by descriptor after the decision: a file
// swapped for a link or a FIFO in between is not read (and does not block).
TEST(MarkdownImagePolicy, APictureSwappedAfterTheDecisionIsNotRead) {
    test::TempFolder folder;
    const auto root = std::filesystem::canonical(folder.path());
    std::ofstream(root / "a.png") << "picture";
    std::ofstream(root / "read.md") << "x";
    const auto decision = Policy::decide(QUrl("a.png"), (root / "read.md").string());
    ASSERT_TRUE(decision.isDisplay());
    struct stat status {};
    // Taken from the folder, which shares its device with the files created directly in it.
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    const auto device = std::uint64_t(status.st_dev);
    // The picture has seven bytes, so it is read without a limit argument and refused under a
    // limit of 3. The matching call with another device number fails although the file is
    // unchanged.
    EXPECT_EQ(Policy::readAllowedPicture(decision.path, device), QByteArray("picture"));
    EXPECT_FALSE(Policy::readAllowedPicture(decision.path, device, 3));  // over the byte limit
    EXPECT_FALSE(Policy::readAllowedPicture(decision.path, device + 1));  // another device

    // The path from the earlier decision is used again while a different kind of file now stands
    // at it.
    std::filesystem::remove(root / "a.png");
    ASSERT_EQ(::mkfifo((root / "a.png").c_str(), 0600), 0);
    EXPECT_FALSE(Policy::readAllowedPicture(decision.path, device));

    // A link to a file on another mount: /dev/shm is a tmpfs where the machine has one.
    std::filesystem::remove(root / "a.png");
    const std::filesystem::path outside = "/dev/shm/tovrin-policy-test.png";
    // The second call overwrites status, which is why the folder's device was saved before. The
    // device is compared just when the call succeeded.
    if (::stat("/dev/shm", &status) != 0 || std::uint64_t(status.st_dev) == device) {
        std::filesystem::create_symlink("/etc/hostname", root / "a.png");
        EXPECT_FALSE(Policy::readAllowedPicture(decision.path, device));
        // Skipping returns from the test, so the part that needs a second device does not run.
        GTEST_SKIP() << "no tmpfs on another device; checked a link to /etc/hostname only";
    }
    // The destination exists and can be read, so the refusal cannot come from a dangling link.
    std::ofstream(outside) << "elsewhere";
    std::filesystem::create_symlink(outside, root / "a.png");
    EXPECT_FALSE(Policy::readAllowedPicture(decision.path, device));
    // This file lies outside the temporary folder and has to be removed by hand.
    std::filesystem::remove(outside);
}

}  // namespace
}  // namespace tovrin
