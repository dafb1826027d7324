/*
 * Adds up the sizes of the database files in one folder and turns the total into JSON. measure
 * builds each file name, asks the file system for its length and passes the caller's time through
 * unchanged; encodeAppOwnedStorageSnapshot then writes both values.
 */
#include "Tovrin/shell/app_owned_storage_snapshot.h"

#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <sys/stat.h>

namespace tovrin {

AppOwnedStorageSnapshot AppOwnedStorageSnapshot::measure(const std::optional<std::filesystem::path>& supportDirectoryURL,
                                                         std::chrono::system_clock::time_point measuredAt) {
    AppOwnedStorageSnapshot snapshot{0, measuredAt};
    if (!supportDirectoryURL) return snapshot;
    // Every base name is tried with every suffix, so library.sqlite also brings in
    // library.sqlite-wal and library.sqlite-shm.
    for (const char* name : {"library.sqlite", "transcripts.sqlite", "image-embeddings.sqlite"})
        for (const char* suffix : {"", "-wal", "-shm"}) {
            // lstat: a link is not one of our databases, and its target is not counted.
            struct stat status {};
            const auto file = *supportDirectoryURL / (std::string(name) + suffix);
            // A failed lstat, as for a log that does not exist just now, leaves the total as it
            // was. S_ISREG also keeps out a directory of that name.
            if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
                snapshot.intelligenceDatabaseBytes += static_cast<std::int64_t>(status.st_size);
        }
    return snapshot;
}

Json encodeAppOwnedStorageSnapshot(const AppOwnedStorageSnapshot& snapshot) {
    return Json{{"intelligenceDatabaseBytes", snapshot.intelligenceDatabaseBytes},
                {"measuredAt", formatDatetimeText(snapshot.measuredAt)}};
}

}  // namespace tovrin
