#pragma once
// The envelope of tags and Moment Watch backup files: the kind, the format
// version and the moment of the backup around the kind's payload. Reading
// checks the header first, so a file of another kind or a newer format gets
// its own message, and never changes stored data.
//
//   std::string bytes = encodeTagsBackup(archive, now);
//   auto read = decodeTagsBackup(bytes);
//   if (read.error) show(read.error->message());

#include "Tovrin/momentwatch/moment_watch_definition.h"
#include "Tovrin/tags/user_tag_archive.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class TovrinBackupKind { tags = 1, momentWatches };

const char* backupKindRaw(TovrinBackupKind kind);   // "com.tovrin.backup.tags", ...
const char* backupKindWord(TovrinBackupKind kind);  // "tags", "Moment Watches"
std::optional<TovrinBackupKind> backupKindFromRaw(std::string_view raw);

enum class TovrinBackupErrorCase { wrongKind = 1, newerFormat, unreadable };

struct TovrinBackupError {
    TovrinBackupErrorCase errorCase;
    TovrinBackupKind kind;  // the kind the reader expected

    // The user's message, e.g. "This file isn’t an Tovrin Moment Watches backup."
    std::string message() const;
    friend bool operator==(const TovrinBackupError&, const TovrinBackupError&) = default;
};

// Shown when creating restored watches failed part way.
inline constexpr const char* kMomentWatchRestoreIncompleteMessage =
    "The Moment Watches backup couldn\u2019t be restored completely. Watches restored before the problem were kept.";

template <typename Payload>
struct BackupReadResult {
    std::optional<Payload> payload;
    std::optional<TovrinBackupError> error;  // set exactly when payload is not
};

class TovrinBackupEnvelope {
public:
    static constexpr std::int64_t kFormatVersion = 1;

    // Pretty-printed, sorted keys; dates as seconds since 2001.
    static std::string encodeBackup(const Json& payload, TovrinBackupKind kind, SystemTime createdAt);

    // Reads a backup of the expected kind. decodePayload turns the "payload"
    // object into the record and throws when it cannot; legacyDecoder, when
    // given, reads a whole file that has no "kind".
    template <typename Payload>
    static BackupReadResult<Payload> decodeBackup(
        std::string_view bytes, TovrinBackupKind expected, const std::function<Payload(const Json&)>& decodePayload,
        const std::function<Payload(std::string_view)>& legacyDecoder = {}) {
        Payload payload{};
        auto error = decodeInto(
            bytes, expected, [&](const Json& object) { payload = decodePayload(object); },
            legacyDecoder ? std::function<void(std::string_view)>(
                                [&](std::string_view whole) { payload = legacyDecoder(whole); })
                          : std::function<void(std::string_view)>());
        if (error) return {std::nullopt, error};
        return {std::move(payload), std::nullopt};
    }

private:
    static std::optional<TovrinBackupError> decodeInto(std::string_view bytes, TovrinBackupKind expected,
                                                       const std::function<void(const Json&)>& decodePayload,
                                                       const std::function<void(std::string_view)>& legacyDecoder);
};

// Tags backups carry the archive unchanged; a file without an envelope is
// read as a bare archive. An archive that does not decode, or decodes but
// fails UserTagArchive::validated, reads as unreadable.
std::string encodeTagsBackup(const UserTagArchive& archive, SystemTime createdAt);
BackupReadResult<UserTagArchive> decodeTagsBackup(std::string_view bytes);

// Moment Watch backups carry {"watches": [...]}, in sidebar order.
std::string encodeMomentWatchBackup(const std::vector<MomentWatchDefinition>& watches, SystemTime createdAt);
BackupReadResult<std::vector<MomentWatchDefinition>> decodeMomentWatchBackup(std::string_view bytes);

}  // namespace tovrin
