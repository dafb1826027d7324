// Tags follow the files the application moves: planning before the batch,
// applying after it (or backward after a rollback), and the opener the
// durable file moves use.
#include "Tovrin/tags/store/user_tag_store.h"

#include "Tovrin/files/filesystem_resource_identity_evidence.h"
#include "Tovrin/tags/store/detail/user_tag_rows.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace tovrin {
namespace {

using Kind = UserTagError::Kind;

// A failure to read the item counts as not a folder.
bool isFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::vector<UserTagStore::Relocation> UserTagStore::planRelocations(const std::vector<MovedItem>& items) {
    std::map<Uuid, UserTagSource> candidates;  // one observation per source, however it was found
    read([&](Connection& db) {
        // "0" follows "/": the open range holds exactly the paths below the
        // moved one, not its look-alike siblings ("Clips 2", "Clips.old").
        Statement select = db.prepare(
            "SELECT * FROM user_tag_sources WHERE path = ? OR (path > ? AND path < ?)\n"
            "OR (volume_identifier = ? AND file_resource_identifier = ?)\n"
            "OR (? = 1 AND volume_identifier = ?)");
        std::optional<detail::UserTagRowColumns> columns;
        for (const MovedItem& item : items) {
            const auto evidence = FilesystemResourceIdentityEvidence::forURL(item.sourcePath, volumes());
            const std::optional<Bytes> volume = evidence ? std::optional(evidence->volumeIdentifier) : std::nullopt;
            select.reset();
            select.bind(1, item.sourcePath);
            select.bind(2, item.sourcePath + "/");
            select.bind(3, item.sourcePath + "0");
            select.bind(4, volume);
            select.bind(5, evidence ? evidence->fileResourceIdentifier : std::nullopt);
            select.bind(6, isFolder(item.sourcePath) ? 1 : 0);
            select.bind(7, volume);
            while (select.step()) {
                if (!columns) columns.emplace(select, "user_tag_sources");
                UserTagSource stored = detail::decodeSourceRow(select, *columns);
                candidates.insert_or_assign(stored.id, std::move(stored));
            }
        }
    });

    std::vector<Relocation> relocations;
    for (const auto& [id, stored] : candidates) {
        const auto current = stored.locateCurrent(volumes());
        if (!current) continue;
        for (const MovedItem& item : items) {
            if (auto destination = relocatedPath(current->path, item)) {
                relocations.push_back({stored, *current, std::move(*destination), std::nullopt});
                break;
            }
        }
    }
    return relocations;
}

void UserTagStore::applyRelocations(const std::vector<Relocation>& relocations, bool forward) {
    if (relocations.empty()) return;
    // The file where the batch left it, under the size and date it was
    // tagged with, so a file edited since tagging still reads as changed.
    const auto observeNow = [&](const Relocation& relocation) {
        const std::string& path = forward ? relocation.destinationPath : relocation.observedSource.path;
        UserTagSource now = UserTagSource::observe(path, relocation.before.id, true, volumes());
        if (now.byteCount != relocation.observedSource.byteCount ||
            now.modifiedAt != relocation.observedSource.modifiedAt)
            throw UserTagError(Kind::staleChange, path + " changed since the move was planned");
        now.byteCount = relocation.before.byteCount;
        now.modifiedAt = relocation.before.modifiedAt;
        return now;
    };
    std::vector<std::optional<UserTagSource>> replacements(relocations.size());
    if (forward) {
        for (std::size_t i = 0; i < relocations.size(); ++i) replacements[i] = observeNow(relocations[i]);
    }

    write([&](Connection& db) {
        const UserTagArchive loaded = loadArchive(db, UserTagRowLayout::current, std::nullopt, std::nullopt, true);
        UserTagArchive edited = loaded;
        for (std::size_t i = 0; i < relocations.size(); ++i) {
            const Relocation& relocation = relocations[i];
            const auto stored = std::find_if(edited.sources.begin(), edited.sources.end(),
                                             [&](const UserTagSource& s) { return s.id == relocation.before.id; });
            if (stored == edited.sources.end())
                throw UserTagError(Kind::invalidSource, "source " + relocation.before.id.string() + " is gone");
            // Never rewritten: going back needs no write and no look at the
            // file, which may have changed since (and would then keep the
            // batch's record unsettled at every launch).
            if (!forward && *stored == relocation.before) continue;
            if (!replacements[i]) replacements[i] = observeNow(relocation);
            const UserTagSource& replacement = *replacements[i];
            if (stored->byteCount != relocation.before.byteCount || stored->modifiedAt != relocation.before.modifiedAt)
                throw UserTagError(Kind::staleChange, "source " + relocation.before.id.string() + " was re-recorded");
            // As planned, or as an earlier apply of the same relocations left it.
            const bool known = stored->hasSameIdentity(relocation.before) || stored->hasSameIdentity(replacement) ||
                               (relocation.destinationObservation &&
                                stored->hasSameIdentity(*relocation.destinationObservation));
            if (!known) throw UserTagError(Kind::staleChange, "source " + relocation.before.id.string() + " is another file");
            *stored = replacement;
        }
        applyArchive(db, edited, loaded, false);
    });
}

}  // namespace tovrin
