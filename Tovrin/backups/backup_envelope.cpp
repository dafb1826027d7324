/*
 * Writes and reads the JSON envelope around tags and Moment Watch backups. Both encoders build a
 * payload and pass it to encodeBackup, and both decoders end up in decodeInto, which checks kind,
 * then version, then date and payload, and stops at the first failure. That order decides which
 * message the user gets. Failures caught on the way come back as a TovrinBackupError naming the
 * expected kind. Only tags backups accept a file without an envelope.
 */
#include "Tovrin/backups/backup_envelope.h"

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

// An integer the way the platform's decoder takes one: integral JSON numbers only.
std::optional<std::int64_t> integerValue(const Json& value) {
    if (value.is_number_integer()) {
        // An unsigned number above the signed maximum would turn negative in the conversion:
        // 9223372036854775808 would read as the lowest int64. It is refused instead.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Accepts 2.0 as 2 and refuses 1.5. The bound lies just under 2^63, about 9.223e18,
        // because converting a double outside the int64 range is undefined behaviour.
        if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 9.2e18) return std::int64_t(d);
    }
    return std::nullopt;
}

// A key holding null counts as missing, so {"kind": null} is treated like a file without a kind
// and not as a type error.
bool present(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

}  // namespace

const char* backupKindRaw(TovrinBackupKind kind) {
    return kind == TovrinBackupKind::tags ? "com.tovrin.backup.tags" : "com.tovrin.backup.moment-watches";
}

const char* backupKindWord(TovrinBackupKind kind) { return kind == TovrinBackupKind::tags ? "tags" : "Moment Watches"; }

std::optional<TovrinBackupKind> backupKindFromRaw(std::string_view raw) {
    // The list is written out by hand, so a new kind has to be added here as well or its raw text
    // will not be recognised.
    for (auto kind : {TovrinBackupKind::tags, TovrinBackupKind::momentWatches})
        if (raw == backupKindRaw(kind)) return kind;
    return std::nullopt;
}

std::string TovrinBackupError::message() const {
    const std::string word = backupKindWord(kind);
    switch (errorCase) {
    case TovrinBackupErrorCase::wrongKind: return "This file isn\u2019t an Tovrin " + word + " backup.";
    case TovrinBackupErrorCase::newerFormat:
        return "This " + word + " backup was made by a newer version of Tovrin. Update Tovrin to restore it. Nothing was changed.";
    case TovrinBackupErrorCase::unreadable: return "This " + word + " backup couldn\u2019t be read. Nothing was changed.";
    }
    // Reached only if errorCase holds a value outside the enum; the switch covers the named ones.
    return {};
}

std::string TovrinBackupEnvelope::encodeBackup(const Json& payload, TovrinBackupKind kind, SystemTime createdAt) {
    const Json envelope{{"kind", backupKindRaw(kind)},
                        {"formatVersion", kFormatVersion},
                        {"createdAt", json::encodeDate2001(createdAt)},
                        {"payload", payload}};
    return json::encodePretty(envelope);
}

std::optional<TovrinBackupError> TovrinBackupEnvelope::decodeInto(
    std::string_view bytes, TovrinBackupKind expected, const std::function<void(const Json&)>& decodePayload,
    const std::function<void(std::string_view)>& legacyDecoder) {
    using C = TovrinBackupErrorCase;
    // Binds the expected kind, so the message speaks of the backup the user asked for and not of
    // the one found in the file.
    const auto failure = [expected](C errorCase) { return TovrinBackupError{errorCase, expected}; };

    // 1. The header probe: an object whose "kind" and "formatVersion", when
    //    present, have the right types.
    Json root;
    try {
        root = json::parse(bytes);
    } catch (const std::exception&) {
        return failure(C::unreadable);
    }
    if (!root.is_object()) return failure(C::unreadable);
    std::optional<std::string> kind;
    std::optional<std::int64_t> formatVersion;
    if (present(root, "kind")) {
        if (!root["kind"].is_string()) return failure(C::unreadable);
        kind = root["kind"].get<std::string>();
    }
    if (present(root, "formatVersion")) {
        formatVersion = integerValue(root["formatVersion"]);
        if (!formatVersion) return failure(C::unreadable);
    }

    // 2-3. No kind: only a legacy file can be meant. Another kind: wrong file.
    if (!kind) {
        if (!legacyDecoder) return failure(C::wrongKind);
        try {
            // Gets the original bytes, not root, since it reads the whole file as its own format.
            // If it throws, the file has shown no sign of being a backup, so the answer is
            // wrongKind and not unreadable.
            legacyDecoder(bytes);
            return std::nullopt;
        } catch (const std::exception&) {
            return failure(C::wrongKind);
        }
    }
    if (*kind != backupKindRaw(expected)) return failure(C::wrongKind);

    // 4-5. The version.
    if (!formatVersion || *formatVersion < 1) return failure(C::unreadable);
    // Checked before the date and payload, so that a newer format with another layout is reported
    // as newer and not as damaged. With kFormatVersion at 1, version 0 is unreadable, 1 goes on
    // and 2 is newerFormat.
    if (*formatVersion > kFormatVersion) return failure(C::newerFormat);

    // 6. The whole envelope.
    try {
        // The date is required and must be finite, but it is only checked: the result does not
        // carry it.
        const double createdAt = json::requireNumber(root, "createdAt");
        if (!std::isfinite(createdAt)) return failure(C::unreadable);
        const Json& payload = json::require(root, "payload");
        if (!payload.is_object()) return failure(C::unreadable);
        // Runs last, after the header has passed, and inside the try, so an exception from the
        // payload decoder becomes unreadable.
        decodePayload(payload);
    } catch (const std::exception&) {
        return failure(C::unreadable);
    }
    return std::nullopt;
}

std::string encodeTagsBackup(const UserTagArchive& archive, SystemTime createdAt) {
    return TovrinBackupEnvelope::encodeBackup(encodeUserTagArchive(archive), TovrinBackupKind::tags, createdAt);
}

BackupReadResult<UserTagArchive> decodeTagsBackup(std::string_view bytes) {
    // A payload that decodes but breaks an archive rule is a damaged tags
    // backup, enveloped or not: unreadable, never a file of another kind.
    bool legacyInvalid = false;
    auto read = TovrinBackupEnvelope::decodeBackup<UserTagArchive>(
        bytes, TovrinBackupKind::tags, [](const Json& payload) { return decodeUserTagArchive(payload).validated(); },
        [&legacyInvalid](std::string_view whole) {
            UserTagArchive archive = decodeLegacyTagsBackup(whole);
            try {
                archive.validated();
            } catch (const UserTagError&) {
                // Noted in a flag and not thrown, because decodeInto turns an exception from the
                // legacy decoder into wrongKind. The archive is returned as if it were good, and
                // the check after the call replaces that result with unreadable.
                legacyInvalid = true;
            }
            return archive;
        });
    if (legacyInvalid) return {std::nullopt, TovrinBackupError{TovrinBackupErrorCase::unreadable, TovrinBackupKind::tags}};
    return read;
}

std::string encodeMomentWatchBackup(const std::vector<MomentWatchDefinition>& watches, SystemTime createdAt) {
    Json list = Json::array();
    for (const auto& watch : watches) list.push_back(encodeMomentWatchDefinition(watch));
    return TovrinBackupEnvelope::encodeBackup(Json{{"watches", std::move(list)}}, TovrinBackupKind::momentWatches,
                                              createdAt);
}

BackupReadResult<std::vector<MomentWatchDefinition>> decodeMomentWatchBackup(std::string_view bytes) {
    using Watches = std::vector<MomentWatchDefinition>;
    // No legacy decoder is passed, so a file without a kind is wrongKind here.
    return TovrinBackupEnvelope::decodeBackup<Watches>(bytes, TovrinBackupKind::momentWatches, [](const Json& payload) {
        const Json& list = json::require(payload, "watches");
        if (!list.is_array()) throw json::DecodingError("\"watches\" is not an array");
        Watches watches;
        // One entry that throws fails the whole backup, so no shortened list is returned. An empty
        // array is valid and gives an empty list.
        for (const auto& item : list) watches.push_back(decodeMomentWatchDefinition(item));
        return watches;
    });
}

}  // namespace tovrin
