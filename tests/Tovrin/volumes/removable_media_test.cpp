// Where removable drives are mounted, and whether the drive a path needs is
// plugged in: the folder table by the path's text, then the mount holding it.
#include "Tovrin/volumes/removable_media.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

TEST(RemovableMedia, TheFolderIsTheDriveFolderOfThePathsText) {
    const struct {
        fs::path path;
        std::optional<fs::path> folder;
    } cases[] = {
        {"/media/ann/USB/Clips/a.mov", fs::path("/media/ann/USB")},
        {"/media/ann/USB", fs::path("/media/ann/USB")},
        {"/media/ann", std::nullopt},
        {"/run/media/ann/Disk 2/x", fs::path("/run/media/ann/Disk 2")},
        {"/run/media/ann", std::nullopt},
        {"/mnt/backup/2019", fs::path("/mnt/backup")},
        {"/mnt", std::nullopt},
        {"/srv/media/ann/USB", std::nullopt},
        {"/home/ann/../../media/ann/USB/x", fs::path("/media/ann/USB")},
        {"/media/ann/USB/../../bob/Stick", fs::path("/media/bob/Stick")},
        {"media/ann/USB", std::nullopt},  // relative
        {"/mediaX/ann/USB", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(removableMediaFolder(c.path), c.folder) << c.path;
    // Anchored at a scratch root, the same table.
    EXPECT_EQ(removableMediaFolder("/t/root/mnt/x/y", "/t/root"), fs::path("/t/root/mnt/x"));
    EXPECT_EQ(removableMediaFolder("/t/rootmnt/x/y", "/t/root"), std::nullopt);
    EXPECT_EQ(removableMediaFolder("/mnt/x", "/t/root"), std::nullopt);
}

TEST(RemovableMedia, ADriveIsAbsentWhenOnlyAMountAboveItsFolderHoldsThePath) {
    test::TempFolder folder;
    const fs::path root = fs::canonical(folder.path());
    const fs::path drive = root / "media" / "ann" / "USB";
    const auto table = [&](bool plugged) {
        std::vector<VolumeFacts> volumes{{"/", std::nullopt, std::nullopt, false, "", "mount:root"}};
        if (plugged) volumes.push_back({drive.string(), std::nullopt, std::nullopt, true, "", "mount:usb"});
        return InjectedVolumeFacts(volumes);
    };
    const fs::path clips = drive / "Clips";
    EXPECT_TRUE(removableVolumeIsAbsent(clips, table(false), root));  // nothing there at all
    fs::create_directories(clips);
    EXPECT_TRUE(removableVolumeIsAbsent(clips, table(false), root));  // a leftover folder on the root file system
    EXPECT_FALSE(removableVolumeIsAbsent(clips, table(true), root));
    EXPECT_FALSE(removableVolumeIsAbsent(clips / "deleted", table(true), root));  // gone, but on a mounted drive
    EXPECT_FALSE(removableVolumeIsAbsent(root / "home" / "Clips", table(false), root));  // not a drive folder
    // Through a link to the root the mount table (links resolved) still holds the drive.
    fs::create_directory_symlink(root, root.parent_path() / (root.filename().string() + "-link"));
    const fs::path linked = root.parent_path() / (root.filename().string() + "-link");
    EXPECT_FALSE(removableVolumeIsAbsent(linked / "media" / "ann" / "USB" / "Clips", table(true), linked));
    EXPECT_TRUE(removableVolumeIsAbsent(linked / "media" / "ann" / "USB" / "Clips", table(false), linked));
    fs::remove(linked);
}

}  // namespace
}  // namespace tovrin
