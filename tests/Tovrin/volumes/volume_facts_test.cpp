/*
 * Checks how a path is matched to the volume holding it, and how volumes, files and folders are
 * told apart. Volume facts come from three sources: a JSON table, a mountinfo file written by the
 * test, and the machine's own mounts. The first two give exact expected values, while the last can
 * only be held to general rules. A volume is identified by its UUID or else by a fallback text
 * built from its mount. Files and folders are identified by what the file system records about
 * them, so a name alone is not enough.
 */
#include "Tovrin/volumes/volumes.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/statfs.h>

#include <cstring>
#include <fstream>
#include <set>

namespace tovrin {
namespace {

using test::TempFolder;

// The resolved form of a path, since mount points are compared with links resolved and the scratch
// folder may itself lie behind one. canonical() throws on a missing path, so folders are created
// before this is called.
std::string real(const std::filesystem::path& path) { return std::filesystem::canonical(path).string(); }

TEST(InjectedVolumeFacts, LongestMountPointAboveThePathWins) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "disk" / "Clips");
    std::filesystem::create_directories(dir / "diskette");
    std::filesystem::create_symlink(dir / "disk" / "Clips", dir / "alias");
    // Two nested mount points: the scratch folder and "disk" inside it. The UUID is in capitals to
    // show that it comes out in small letters.
    const Json table = {
        {real(dir.path()), {{"uuid", nullptr}}},
        {real(dir / "disk"), {{"uuid", "3F1C-ABCD"}, {"supportsPersistentIDs", false}, {"removable", true}}},
    };
    const InjectedVolumeFacts facts = InjectedVolumeFacts::fromJson(table);

    // Both entries lie above this path; the longer one, "disk", must win.
    const auto clips = facts.factsForPath(dir / "disk" / "Clips");
    ASSERT_TRUE(clips);
    EXPECT_EQ(clips->mountPoint, real(dir / "disk"));
    EXPECT_EQ(clips->uuid, "3f1c-abcd");
    EXPECT_EQ(clips->supportsPersistentIDs, false);
    EXPECT_TRUE(clips->removable);
    EXPECT_EQ(facts.volumeIdentifier(dir / "alias"), "3f1c-abcd") << "links are resolved first";

    // A sibling whose name merely begins with the mount point's name is not on it.
    const auto sibling = facts.factsForPath(dir / "diskette");
    ASSERT_TRUE(sibling);
    // "disk" is a prefix of "diskette" as text but not as a folder, so the outer volume is the one
    // found.
    EXPECT_EQ(sibling->mountPoint, real(dir.path()));
    EXPECT_EQ(sibling->uuid, std::nullopt);
    // The table does not mention the support, and that stays "unknown" instead of turning into
    // false.
    EXPECT_EQ(sibling->supportsPersistentIDs, std::nullopt);
    // No entry for "/" exists, so a path outside the scratch folder has no volume.
    EXPECT_EQ(facts.factsForPath("/definitely/elsewhere"), std::nullopt);
    EXPECT_EQ(facts.mountedVolumes().size(), 2u);

    // A table gives a fallback identity only where it says so, never beside a UUID.
    const InjectedVolumeFacts fallback = InjectedVolumeFacts::fromJson(
        {{real(dir / "disk"), {{"uuid", nullptr}, {"fallbackIdentifier", "mount:overlay:0000000000000001:overlay"}}},
         {real(dir / "diskette"), {{"uuid", "3F1C-ABCD"}, {"fallbackIdentifier", "mount:x:0000000000000001:x"}}}});
    EXPECT_EQ(fallback.factsForPath(dir / "disk")->identifier(), "mount:overlay:0000000000000001:overlay");
    EXPECT_EQ(fallback.factsForPath(dir / "diskette")->identifier(), "3f1c-abcd");
    // The fallback given beside a UUID is gone from the facts themselves, not merely passed over
    // by identifier().
    EXPECT_EQ(fallback.factsForPath(dir / "diskette")->fallbackIdentifier, std::nullopt);
}

TEST(InjectedVolumeFacts, RefusesMalformedTables) {
    // All four are valid JSON and fail on their shape: an array for the table, a mount point that
    // is not absolute, a number for a volume's facts, and a number for a UUID.
    for (const char* text : {R"([1, 2])", R"({"relative": {}})", R"({"/x": 3})", R"({"/x": {"uuid": 7}})"}) {
        EXPECT_THROW(InjectedVolumeFacts::fromJson(json::parse(text)), json::DecodingError) << text;
    }
    TempFolder dir;
    EXPECT_THROW(InjectedVolumeFacts::fromFile(dir / "missing.json"), std::runtime_error);
}

TEST(PersistentIDSupport, FollowsTheFileSystemType) {
    struct Case {
        std::int64_t magic;
        // Three answers are possible: true, false, and nullopt where the type alone does not
        // settle it, as for tmpfs and overlay.
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {EXT4_SUPER_MAGIC, true},   {XFS_SUPER_MAGIC, true},     {BTRFS_SUPER_MAGIC, true},
        {F2FS_SUPER_MAGIC, true},   {0x2fc12fc1, true},          {MSDOS_SUPER_MAGIC, false},
        {EXFAT_SUPER_MAGIC, false}, {0x7366746e, false},         {FUSE_SUPER_MAGIC, false},
        {NFS_SUPER_MAGIC, false},   {CIFS_SUPER_MAGIC, false},   {SMB2_SUPER_MAGIC, false},
        {ISOFS_SUPER_MAGIC, false}, {TMPFS_MAGIC, std::nullopt}, {OVERLAYFS_SUPER_MAGIC, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(persistentIDSupportForFileSystemMagic(c.magic), c.expected) << std::hex << c.magic;
}

TEST(MountedVolumeFacts, FindsTheMountHoldingAFolder) {
    TempFolder dir;
    const MountedVolumeFacts volumes;
    const auto facts = volumes.factsForPath(dir.path());
    ASSERT_TRUE(facts);
    const std::string path = real(dir.path());
    // The added slash keeps a mount at "/a" from matching "/ab". The root needs its own test
    // because "/" with a slash added is "//", which begins no resolved path.
    EXPECT_TRUE(facts->mountPoint == "/" || path.rfind(facts->mountPoint + "/", 0) == 0) << facts->mountPoint;
    EXPECT_FALSE(facts->fileSystemType.empty());
    if (facts->fileSystemType == "tmpfs" || facts->fileSystemType == "overlay") {
        EXPECT_EQ(facts->uuid, std::nullopt);
    }
    // A missing path has no facts, even though the folder above it is on a known mount.
    EXPECT_EQ(volumes.factsForPath(dir / "missing"), std::nullopt);
    EXPECT_FALSE(volumes.mountedVolumes().empty());
    // A mount list that cannot be read gives no facts and does not throw.
    EXPECT_EQ(MountedVolumeFacts(dir / "no-mountinfo").factsForPath(dir.path()), std::nullopt);
}

// Where blkid says nothing (a container's overlay, tmpfs, a network share, a
// disk this user may not read) a mount still has an identity, told apart
// from any UUID and from the other mounts.
class NoUUIDs final : public VolumeIdentityLookup {
public:
    // Knows one device. "/dev/sdz2" gets nothing, like a disk this user may not read.
    std::optional<std::string> uuidForSource(const std::string& source) const override {
        if (source == "/dev/sdz1") return "3f1c-abcd";
        return std::nullopt;
    }
};

TEST(MountedVolumeFacts, AMountWithoutAUUIDHasAFallbackIdentity) {
    TempFolder dir;
    // The folders must exist, because a missing path has no facts whatever the mount list says.
    for (const char* name : {"overlay", "share", "disk", "locked", "tmp"}) std::filesystem::create_directory(dir / name);
    const std::string root = real(dir.path());
    // Each line follows the kernel's mountinfo layout: the mount point is the fifth field, and the
    // type and source come after the lone hyphen. Nothing is really mounted; the list alone turns
    // these plain folders into five volumes.
    std::ofstream(dir / "mountinfo") << "900001 1 0:90 / " << root << "/overlay rw - overlay overlay rw,lowerdir=/a\n"
                                     << "900002 1 0:91 / " << root << "/share rw - nfs4 server:/export%1 rw\n"
                                     << "900003 1 8:1 / " << root << "/disk rw - ext4 /dev/sdz1 rw\n"
                                     << "900004 1 8:2 / " << root << "/locked rw - ext4 /dev/sdz2 rw\n"
                                     << "900005 1 0:92 / " << root << "/tmp rw - tmpfs tmpfs rw\n";
    const MountedVolumeFacts volumes((dir / "mountinfo").string(), std::make_shared<NoUUIDs>());
    struct statfs info {};
    // As the five folders all lie on the scratch folder's real file system, one statfs call gives
    // the id expected for each of them.
    ASSERT_EQ(::statfs(root.c_str(), &info), 0);
    // Joins the two 32-bit halves, the first one on top. The inner cast to unsigned stops sign
    // extension: halves 1 and -1 give 0x00000001ffffffff, whereas a sign-extended -1 would
    // overwrite the upper half with ones.
    const std::uint64_t fsid = (std::uint64_t(std::uint32_t(info.f_fsid.__val[0])) << 32) | std::uint32_t(info.f_fsid.__val[1]);

    struct Case {
        const char* name;
        std::optional<std::string> uuid;
        std::optional<std::string> fallback;
    };
    const Case cases[] = {
        {"overlay", std::nullopt, fallbackVolumeIdentifier("overlay", fsid, "overlay", root + "/overlay")},
        {"share", std::nullopt, fallbackVolumeIdentifier("nfs4", fsid, "server:/export%1", root + "/share")},
        {"disk", "3f1c-abcd", std::nullopt},
        {"locked", std::nullopt, fallbackVolumeIdentifier("ext4", fsid, "/dev/sdz2", root + "/locked")},
        {"tmp", std::nullopt, fallbackVolumeIdentifier("tmpfs", fsid, "tmpfs", root + "/tmp")},
    };
    std::set<std::string> identifiers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = volumes.factsForPath(dir / c.name);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->mountPoint, root + "/" + c.name);
        EXPECT_EQ(facts->uuid, c.uuid);
        EXPECT_EQ(facts->fallbackIdentifier, c.fallback);
        ASSERT_TRUE(facts->identifier());
        // The identity must be recognised as a fallback in exactly the rows that expect one;
        // "disk" has a UUID and must not be.
        EXPECT_EQ(isFallbackVolumeIdentifier(*facts->identifier()), c.fallback.has_value());
        // volumeIdentifier() gives no fallback, so four of the five folders have none here while
        // identifier() above has one.
        EXPECT_EQ(volumes.volumeIdentifier(dir / c.name), c.uuid) << "the UUID alone";
        identifiers.insert(*facts->identifier());
    }
    // Each mount its own: the zero f_fsid case adds the mount point.
    EXPECT_EQ(identifiers.size(), std::size(cases));
}

// A device's label is the volume's; a virtual file system asks for none,
// and a table gives it by "label" (an empty one is none).
class LabelledDisk final : public VolumeIdentityLookup {
public:
    std::optional<std::string> uuidForSource(const std::string&) const override { return std::nullopt; }
    // Notes each source it is asked about, so the test can check which mounts were looked up as
    // well as what they got.
    std::optional<std::string> labelForSource(const std::string& source) const override {
        asked.push_back(source);
        return source == "/dev/sdz1" ? std::optional<std::string>("Media Disk") : std::nullopt;
    }
    // Mutable because the lookup's methods are const and still have to record the question.
    mutable std::vector<std::string> asked;
};

TEST(VolumeFacts, TheLabelComesFromTheDeviceOrTheTable) {
    TempFolder dir;
    for (const char* name : {"disk", "tmp"}) std::filesystem::create_directory(dir / name);
    const std::string root = real(dir.path());
    // Both lines name the same device, so only the file system type can explain why one volume has
    // a label and the other has none.
    std::ofstream(dir / "mountinfo") << "900003 1 8:1 / " << root << "/disk rw - ext4 /dev/sdz1 rw\n"
                                     << "900005 1 0:92 / " << root << "/tmp rw - tmpfs /dev/sdz1 rw\n";
    const auto lookup = std::make_shared<LabelledDisk>();
    const MountedVolumeFacts volumes((dir / "mountinfo").string(), lookup);
    EXPECT_EQ(volumes.factsForPath(dir / "disk")->label, "Media Disk");
    EXPECT_EQ(volumes.factsForPath(dir / "tmp")->label, std::nullopt);
    // One question in all: the tmpfs mount did not ask, though this lookup would have answered it.
    EXPECT_EQ(lookup->asked, std::vector<std::string>{"/dev/sdz1"});

    const InjectedVolumeFacts table = InjectedVolumeFacts::fromJson(
        json::parse(R"({"/a": {"label": "Backup"}, "/b": {"label": ""}, "/c": {}})"));
    std::vector<std::optional<std::string>> labels;
    // Collected in the order mountedVolumes() gives them, so the comparison also expects /a, /b,
    // /c in that order.
    for (const VolumeFacts& facts : table.mountedVolumes()) labels.push_back(facts.label);
    EXPECT_EQ(labels, (std::vector<std::optional<std::string>>{"Backup", std::nullopt, std::nullopt}));
}

TEST(FallbackVolumeIdentifier, NamesTheMountAndNeverLooksLikeAUUID) {
    // The id is written as 16 hex digits. It is not zero here, so the mount point "/" is left out
    // of the text.
    EXPECT_EQ(fallbackVolumeIdentifier("ext4", 0xa7477064be949a28, "/dev/vda", "/"), "mount:ext4:a7477064be949a28:/dev/vda");
    // 0x12 is padded to 16 digits. In the source ":" becomes "%3A" and "%" becomes "%25", so a
    // bare colon can only separate parts: source "a:/b" at "/c" ends in "a%3A/b:/c", while source
    // "a" at "/b:/c" ends in "a:/b%3A/c".
    EXPECT_EQ(fallbackVolumeIdentifier("nfs4", 0x12, "srv:/x%y", "/mnt/x"), "mount:nfs4:0000000000000012:srv%3A/x%25y");
    // f_fsid 0 tells one tmpfs from another by nothing: their mount points do.
    EXPECT_EQ(fallbackVolumeIdentifier("tmpfs", 0, "tmpfs", "/run/a:b"), "mount:tmpfs:0000000000000000:tmpfs:/run/a%3Ab");
    EXPECT_NE(fallbackVolumeIdentifier("tmpfs", 0, "tmpfs", "/run/a"), fallbackVolumeIdentifier("tmpfs", 0, "tmpfs", "/run/b"));
    // A source holding what would be the mount point part is still another identity.
    EXPECT_NE(fallbackVolumeIdentifier("tmpfs", 0, "a:/b", "/c"), fallbackVolumeIdentifier("tmpfs", 0, "a", "/b:/c"));
    // Short and long UUIDs, one that reads like a date, and no text at all: none may be taken for
    // a fallback.
    for (const char* uuid : {"3f1c-abcd", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "2023-01-01-00-00-00-00", ""})
        EXPECT_FALSE(isFallbackVolumeIdentifier(uuid)) << uuid;
    EXPECT_TRUE(isFallbackVolumeIdentifier("mount:overlay:0000000000000001:overlay"));
}

// The machine the tests run on, whichever kind its volumes are: every
// folder has an identity.
TEST(MountedVolumeFacts, EveryFolderHasAnIdentity) {
    TempFolder dir;
    const auto facts = MountedVolumeFacts().factsForPath(dir.path());
    ASSERT_TRUE(facts);
    ASSERT_TRUE(facts->identifier()) << facts->fileSystemType;
    // Comparing the two flags as unequal asks for exactly one of them: a UUID or a fallback, not
    // both and not neither.
    EXPECT_NE(facts->uuid.has_value(), facts->fallbackIdentifier.has_value());
    if (facts->fallbackIdentifier) {
        // rfind with position 0 looks at the start alone, so this tests for the prefix.
        EXPECT_EQ(facts->fallbackIdentifier->rfind("mount:" + facts->fileSystemType + ":", 0), 0u);
    }
}

TEST(FileStatus, IdentifierIsTheInodeThenTheBirthTime) {
    TempFolder dir;
    std::ofstream(dir / "a.mov") << "abc";
    const auto status = fileStatusOf(dir / "a.mov");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isRegularFile());
    EXPECT_EQ(status->size, 3);
    const auto id = status->fileResourceIdentifier();
    // Eight bytes of inode, then eight of birth time where the file system reports one; otherwise
    // the identifier ends after the inode.
    ASSERT_EQ(id.size(), status->birthNs ? 16u : 8u);
    std::uint64_t inode = 0;
    // Copied out in the machine's own byte order; memcpy avoids reading a number through a pointer
    // that may not be aligned for it.
    std::memcpy(&inode, id.data(), 8);
    EXPECT_EQ(inode, status->inode);
    if (status->birthNs) {
        std::int64_t birth = 0;
        std::memcpy(&birth, id.data() + 8, 8);
        EXPECT_EQ(birth, *status->birthNs);
    }
    EXPECT_EQ(fileStatusOf(dir / "missing"), std::nullopt);
    // Nanoseconds become seconds with the fraction kept, and a time before 1970 stays negative:
    // -500,000,000 ns is -0.5 s, not 0 or -1.
    EXPECT_DOUBLE_EQ(FileStatus::secondsOf(1'700'000'000'500'000'000), 1700000000.5);
    EXPECT_DOUBLE_EQ(FileStatus::secondsOf(-500'000'000), -0.5);
}

TEST(FileStatus, TheFollowedFormDescribesALinksTarget) {
    TempFolder dir;
    std::ofstream(dir / "a.mov") << "abc";
    std::filesystem::create_symlink(dir / "a.mov", dir / "link.mov");
    std::filesystem::create_symlink(dir / "missing", dir / "dangling.mov");
    // The plain form describes the link itself, which is why it is not a regular file; the
    // followed form must show the inode and size of a.mov.
    const auto link = fileStatusOf(dir / "link.mov");
    const auto target = followedFileStatusOf(dir / "link.mov");
    ASSERT_TRUE(link && target);
    EXPECT_FALSE(link->isRegularFile());
    EXPECT_TRUE(target->isRegularFile());
    EXPECT_EQ(target->inode, fileStatusOf(dir / "a.mov")->inode);
    EXPECT_EQ(target->size, 3);
    // A link to nothing still exists as a link, so the plain form finds it and the followed form
    // does not.
    EXPECT_TRUE(fileStatusOf(dir / "dangling.mov"));
    EXPECT_EQ(followedFileStatusOf(dir / "dangling.mov"), std::nullopt);
}

TEST(FolderLocator, RoundTripsAndResolvesOnlyTheSameFolder) {
    TempFolder dir;
    std::filesystem::create_directory(dir / "Clips");
    const auto bytes = makeFolderLocator(dir / "Clips");
    ASSERT_TRUE(bytes);
    const auto locator = FolderLocator::decode(*bytes);
    ASSERT_TRUE(locator);
    EXPECT_EQ(locator->path, (dir / "Clips").string());
    // Encoding what was decoded gives the same bytes again, so stored locators can be compared as
    // they are.
    EXPECT_EQ(locator->encode(), *bytes);
    EXPECT_EQ(resolveFolderLocator(*bytes), (dir / "Clips").string());

    // Another folder under the recorded name is not the recorded folder.
    std::filesystem::rename(dir / "Clips", dir / "Moved");
    EXPECT_EQ(resolveFolderLocator(*bytes), std::nullopt);
    std::filesystem::create_directory(dir / "Clips");
    EXPECT_EQ(resolveFolderLocator(*bytes), std::nullopt);
    std::filesystem::remove(dir / "Clips");
    std::filesystem::rename(dir / "Moved", dir / "Clips");
    EXPECT_EQ(resolveFolderLocator(*bytes), (dir / "Clips").string());

    EXPECT_EQ(makeFolderLocator(dir / "missing"), std::nullopt);
    // No text, text that is not JSON, another version, a relative path, and a device given as
    // text: each decodes to nothing instead of throwing.
    for (const char* text : {"", "not json", R"({"version":2,"path":"/x","device":1,"inode":2})",
                             R"({"version":1,"path":"relative","device":1,"inode":2})",
                             R"({"version":1,"path":"/x","device":"1","inode":2})"}) {
        const std::string s(text);
        EXPECT_EQ(FolderLocator::decode(std::vector<std::uint8_t>(s.begin(), s.end())), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace tovrin
