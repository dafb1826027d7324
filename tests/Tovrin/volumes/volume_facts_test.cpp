#include "Tovrin/volumes/volumes.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <linux/magic.h>

#include <cstring>
#include <fstream>

namespace tovrin {
namespace {

using test::TempFolder;

std::string real(const std::filesystem::path& path) { return std::filesystem::canonical(path).string(); }

TEST(InjectedVolumeFacts, LongestMountPointAboveThePathWins) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "disk" / "Clips");
    std::filesystem::create_directories(dir / "diskette");
    std::filesystem::create_symlink(dir / "disk" / "Clips", dir / "alias");
    const Json table = {
        {real(dir.path()), {{"uuid", nullptr}}},
        {real(dir / "disk"), {{"uuid", "3F1C-ABCD"}, {"supportsPersistentIDs", false}, {"removable", true}}},
    };
    const InjectedVolumeFacts facts = InjectedVolumeFacts::fromJson(table);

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
    EXPECT_EQ(sibling->mountPoint, real(dir.path()));
    EXPECT_EQ(sibling->uuid, std::nullopt);
    EXPECT_EQ(sibling->supportsPersistentIDs, std::nullopt);
    EXPECT_EQ(facts.factsForPath("/definitely/elsewhere"), std::nullopt);
    EXPECT_EQ(facts.mountedVolumes().size(), 2u);
}

TEST(InjectedVolumeFacts, RefusesMalformedTables) {
    for (const char* text : {R"([1, 2])", R"({"relative": {}})", R"({"/x": 3})", R"({"/x": {"uuid": 7}})"}) {
        EXPECT_THROW(InjectedVolumeFacts::fromJson(json::parse(text)), json::DecodingError) << text;
    }
    TempFolder dir;
    EXPECT_THROW(InjectedVolumeFacts::fromFile(dir / "missing.json"), std::runtime_error);
}

TEST(PersistentIDSupport, FollowsTheFileSystemType) {
    struct Case {
        std::int64_t magic;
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
    EXPECT_TRUE(facts->mountPoint == "/" || path.rfind(facts->mountPoint + "/", 0) == 0) << facts->mountPoint;
    EXPECT_FALSE(facts->fileSystemType.empty());
    if (facts->fileSystemType == "tmpfs" || facts->fileSystemType == "overlay") {
        EXPECT_EQ(facts->uuid, std::nullopt);
    }
    EXPECT_EQ(volumes.factsForPath(dir / "missing"), std::nullopt);
    EXPECT_FALSE(volumes.mountedVolumes().empty());
    EXPECT_EQ(MountedVolumeFacts(dir / "no-mountinfo").factsForPath(dir.path()), std::nullopt);
}

TEST(FileStatus, IdentifierIsTheInodeThenTheBirthTime) {
    TempFolder dir;
    std::ofstream(dir / "a.mov") << "abc";
    const auto status = fileStatusOf(dir / "a.mov");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isRegularFile());
    EXPECT_EQ(status->size, 3);
    const auto id = status->fileResourceIdentifier();
    ASSERT_EQ(id.size(), status->birthNs ? 16u : 8u);
    std::uint64_t inode = 0;
    std::memcpy(&inode, id.data(), 8);
    EXPECT_EQ(inode, status->inode);
    if (status->birthNs) {
        std::int64_t birth = 0;
        std::memcpy(&birth, id.data() + 8, 8);
        EXPECT_EQ(birth, *status->birthNs);
    }
    EXPECT_EQ(fileStatusOf(dir / "missing"), std::nullopt);
    EXPECT_DOUBLE_EQ(FileStatus::secondsOf(1'700'000'000'500'000'000), 1700000000.5);
    EXPECT_DOUBLE_EQ(FileStatus::secondsOf(-500'000'000), -0.5);
}

TEST(FolderLocator, RoundTripsAndResolvesOnlyTheSameFolder) {
    TempFolder dir;
    std::filesystem::create_directory(dir / "Clips");
    const auto bytes = makeFolderLocator(dir / "Clips");
    ASSERT_TRUE(bytes);
    const auto locator = FolderLocator::decode(*bytes);
    ASSERT_TRUE(locator);
    EXPECT_EQ(locator->path, (dir / "Clips").string());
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
    for (const char* text : {"", "not json", R"({"version":2,"path":"/x","device":1,"inode":2})",
                             R"({"version":1,"path":"relative","device":1,"inode":2})",
                             R"({"version":1,"path":"/x","device":"1","inode":2})"}) {
        const std::string s(text);
        EXPECT_EQ(FolderLocator::decode(std::vector<std::uint8_t>(s.begin(), s.end())), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace tovrin
