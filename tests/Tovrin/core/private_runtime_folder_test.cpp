// The clean-up of temporary files and folders.
#include "Tovrin/core/private_runtime_folder.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

TEST(RemoveTemporaryFile, RemovesAFileOrAFolderWithItsContentsAndNeverFollowsALink) {
    test::TempFolder folder;
    removeTemporaryFile(folder / "missing");  // nothing to do, nothing reported
    // The parent folder is missing too; an exception from either call would fail the test.
    removeTemporaryFile(folder / "missing" / "deeper");

    std::ofstream(folder / "chunk.m4a") << "audio";
    removeTemporaryFile(folder / "chunk.m4a");
    EXPECT_FALSE(fs::exists(folder / "chunk.m4a"));

    fs::create_directories(folder / ".tovrin-chapters-1" / "inner");
    std::ofstream(folder / ".tovrin-chapters-1" / "chapters.m4a") << "half";
    std::ofstream(folder / "kept.txt") << "the user's";
    fs::create_directory(folder / "kept");
    // Both links sit inside the folder to be removed, one of them a level deeper, and point to
    // entries outside it. A removal that followed them would take the targets along, which the
    // last two checks would notice.
    fs::create_symlink(folder / "kept.txt", folder / ".tovrin-chapters-1" / "inner" / "file-link");
    fs::create_directory_symlink(folder / "kept", folder / ".tovrin-chapters-1" / "folder-link");
    removeTemporaryFile(folder / ".tovrin-chapters-1");
    // symlink_status looks at the entry itself, so even a dangling link left under this name would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / ".tovrin-chapters-1")));
    EXPECT_TRUE(fs::is_regular_file(folder / "kept.txt"));
    EXPECT_TRUE(fs::is_directory(folder / "kept"));
}

}  // namespace
}  // namespace tovrin
