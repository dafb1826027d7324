// The storage the application's own databases take: the three databases with
// their logs, nothing else of the support folder, and nothing without one.
#include "Tovrin/shell/app_owned_storage_snapshot.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

void write(const std::filesystem::path& file, std::size_t bytes) { std::ofstream(file, std::ios::binary) << std::string(bytes, 'x'); }

TEST(AppOwnedStorageSnapshot, CountsTheThreeDatabasesWithTheirLogsOnly) {
    test::TempFolder folder;
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    EXPECT_EQ(AppOwnedStorageSnapshot::measure(folder.path(), at), (AppOwnedStorageSnapshot{0, at}));
    write(folder / "library.sqlite", 4096);
    write(folder / "library.sqlite-wal", 100);
    write(folder / "library.sqlite-shm", 10);
    write(folder / "transcripts.sqlite", 2000);
    write(folder / "image-embeddings.sqlite-wal", 3);
    write(folder / "user-tags.sqlite", 999);
    write(folder / "moment-watches.sqlite", 999);
    write(folder / "transcripts.sqlite-journal", 999);
    std::filesystem::create_directories(folder / "image-embeddings.sqlite");  // a folder is no file
    EXPECT_EQ(AppOwnedStorageSnapshot::measure(folder.path(), at).intelligenceDatabaseBytes, 4096 + 100 + 10 + 2000 + 3);
    EXPECT_EQ(AppOwnedStorageSnapshot::measure(std::nullopt, at), (AppOwnedStorageSnapshot{0, at}));
    EXPECT_EQ(AppOwnedStorageSnapshot::measure(folder / "missing", at).intelligenceDatabaseBytes, 0);
}

}  // namespace
}  // namespace tovrin
