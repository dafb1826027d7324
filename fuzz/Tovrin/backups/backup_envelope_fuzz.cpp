// Backup files a user restores: the envelope read as a tags backup (an
// enveloped or bare archive) and as a Moment Watch backup, the restore plan of
// the watches it holds, and the round trip of each payload that reads. A
// payload that reads names files and folders only by paths free of NUL bytes,
// a tag source by an absolute path in normal form.
// Input: the file's bytes.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/backups/moment_watch_backup.h"
#include "Tovrin/files/standardized_path.h"

#include <chrono>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SystemTime createdAt{std::chrono::seconds(1'700'000'000)};

    const auto tags = decodeTagsBackup(bytes);
    TOVRIN_FUZZ_CHECK(tags.payload.has_value() != tags.error.has_value());
    if (tags.error) {
        TOVRIN_FUZZ_CHECK(tags.error->kind == TovrinBackupKind::tags && !tags.error->message().empty());
    } else {
        for (const auto& source : tags.payload->sources) {
            TOVRIN_FUZZ_CHECK(isNormalAbsolutePath(source.path));
            TOVRIN_FUZZ_CHECK(source.volumeRelativePath.value_or("").find('\0') == std::string::npos);
        }
        const auto again = decodeTagsBackup(encodeTagsBackup(*tags.payload, createdAt));
        TOVRIN_FUZZ_CHECK(again.payload && *again.payload == *tags.payload);
    }

    const auto watches = decodeMomentWatchBackup(bytes);
    TOVRIN_FUZZ_CHECK(watches.payload.has_value() != watches.error.has_value());
    if (watches.error) {
        TOVRIN_FUZZ_CHECK(watches.error->kind == TovrinBackupKind::momentWatches && !watches.error->message().empty());
        return 0;
    }
    for (const auto& watch : *watches.payload)
        for (const auto& scope : watch.scopes())
            TOVRIN_FUZZ_CHECK(scope.canonicalDirectoryPath().find('\0') == std::string::npos);
    const auto again = decodeMomentWatchBackup(encodeMomentWatchBackup(*watches.payload, createdAt));
    TOVRIN_FUZZ_CHECK(again.payload && *again.payload == *watches.payload);

    const auto fresh = MomentWatchBackup::planRestore(*watches.payload, {}, {});
    TOVRIN_FUZZ_CHECK(fresh.definitions.size() + std::size_t(fresh.alreadyPresentCount) == watches.payload->size());
    const auto present = MomentWatchBackup::planRestore(*watches.payload, *watches.payload, {"a"});
    TOVRIN_FUZZ_CHECK(present.definitions.empty());
    (void)MomentWatchBackup::restoreSummary(fresh.definitions.size(), present.alreadyPresentCount, fresh.missingTagNames);
    return 0;
}
