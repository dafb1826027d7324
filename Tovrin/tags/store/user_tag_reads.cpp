/*
 * Answers the read-only questions about stored tags: which sources and assignments belong to
 * observed files, folders or tags, and which durations, folders and tag names go with them. Each
 * query runs in a callback given to read() and fills a local that the method returns afterwards.
 * The two archive methods first reduce their question to a set of source ids and leave the
 * decoding to loadArchive, where an empty set means no sources rather than no filter. For folders,
 * the disk is listed before the database read starts, and the listing is then matched against
 * stored identifiers.
 */
#include "Tovrin/tags/store/user_tag_store.h"

#include "Tovrin/tags/store/detail/user_tag_rows.h"

#include "Tovrin/files/standardized_path.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <tuple>

namespace tovrin {

using detail::collectIDs;

namespace {

// The volume of a folder's files asked once per folder and device: the
// system's answer reads and parses the whole mount table every time, which
// for a folder of ten thousand files costs far more than listing it. A file
// on another device than its folder (a mount on the file itself) is asked
// on its own.
class PerFolderVolumeFacts final : public VolumeFactsProvider {
public:
    // The wrapped provider is held by reference and must outlive this object. archiveForFolders
    // builds a new one for each call, so an answer is not carried over to a later call, when the
    // mounts may differ.
    explicit PerFolderVolumeFacts(const VolumeFactsProvider& system) : m_system(system) {}
    std::optional<VolumeFacts> factsForPath(const std::filesystem::path& path) const override {
        const auto resolved = realPath(path.string());
        struct stat status {};
        // Without a resolved path and a device there is no key, so the wrapped provider is asked
        // directly and its answer is not remembered.
        if (!resolved || ::stat(resolved->c_str(), &status) != 0) return m_system.factsForPath(path);
        const Key key{parentDirectoryPath(*resolved), status.st_dev};
        {
            // The lock covers the lookup only and is released before the slow question to the
            // system, so threads asking about other folders need not wait for it.
            std::lock_guard lock(m_mutex);
            if (const auto known = m_known.find(key); known != m_known.end()) return known->second;
        }
        auto facts = m_system.factsForPath(path);
        std::lock_guard lock(m_mutex);
        // Two threads can miss the same key and both ask the system. try_emplace keeps the answer
        // stored first and both return that one, so files of one folder do not get differing
        // facts.
        return m_known.try_emplace(key, std::move(facts)).first->second;
    }
    std::vector<VolumeFacts> mountedVolumes() const override { return m_system.mountedVolumes(); }

private:
    using Key = std::tuple<std::string, dev_t>;
    const VolumeFactsProvider& m_system;
    mutable std::mutex m_mutex;
    // An empty optional is a remembered answer too: a folder whose volume facts are unavailable is
    // not asked about again.
    mutable std::map<Key, std::optional<VolumeFacts>> m_known;
};

}  // namespace

// Finds the stored rows that still describe the observed files exactly. A file edited since it was
// tagged contributes nothing: a row stored with 100 bytes is left out when the file is now
// observed with 120.
UserTagArchive UserTagStore::archiveForObservedSources(const std::vector<UserTagSource>& observed) const {
    UserTagArchive archive;
    read([&](Connection& db) {
        std::set<Uuid> kept;
        // Equality with NULL is never true in SQL, so rows without a resource identifier need the
        // IS NULL branch, which matches them by their path on the volume instead.
        Statement select = db.prepare(
            "SELECT * FROM user_tag_sources WHERE volume_identifier = ? AND (file_resource_identifier = ? OR "
            "(file_resource_identifier IS NULL AND volume_relative_path = ?))");
        std::optional<detail::UserTagRowColumns> columns;
        for (const UserTagSource& file : observed) {
            select.reset();
            select.bind(1, file.volumeIdentifier);
            select.bind(2, file.fileResourceIdentifier);
            select.bind(3, file.volumeRelativePath);
            while (select.step()) {
                // Looked up at the first row and kept across resets, since the positions are the
                // same for each row of one statement.
                if (!columns) columns.emplace(select, "user_tag_sources");
                // The query only preselects. hasSameIdentity has the last word on identity, and
                // size and date must match as well.
                const UserTagSource stored = detail::decodeSourceRow(select, *columns);
                if (stored.hasSameIdentity(file) && stored.byteCount == file.byteCount &&
                    stored.modifiedAt == file.modifiedAt)
                    kept.insert(stored.id);
            }
        }
        select.finalize();
        // No tag filter is passed, so each kept source comes with all its assignments.
        archive = loadArchive(db, UserTagRowLayout::current, kept, std::nullopt, true);
    });
    return archive;
}

// Looks each file up by identity and by recorded path, and returns each stored row once, in the
// order found. Size and date are not compared, so unlike archiveForObservedSources this also
// returns rows of files edited since tagging, and rows that merely share the path.
std::vector<UserTagSource> UserTagStore::storedSourcesOfFiles(const std::vector<UserTagSource>& observed,
                                                              const std::stop_token& stop) const {
    std::vector<UserTagSource> found;
    checkCancellation(stop);
    if (observed.empty()) return found;
    read([&](Connection& db) {
        std::set<Uuid> seen;
        const auto collect = [&](Statement& select, std::optional<detail::UserTagRowColumns>& columns) {
            while (select.step()) {
                if (!columns) columns.emplace(select, "user_tag_sources");
                UserTagSource stored = detail::decodeSourceRow(select, *columns);
                // The id goes into the set before the row is moved from. A row found by both
                // queries, or for two observed files, is added the first time only.
                if (seen.insert(stored.id).second) found.push_back(std::move(stored));
            }
        };
        Statement byIdentity = db.prepare(
            "SELECT * FROM user_tag_sources WHERE volume_identifier = ? AND (file_resource_identifier = ? OR "
            "(file_resource_identifier IS NULL AND volume_relative_path = ?))");
        Statement byPath = db.prepare("SELECT * FROM user_tag_sources WHERE path = ?");
        std::optional<detail::UserTagRowColumns> identityColumns;
        std::optional<detail::UserTagRowColumns> pathColumns;
        for (const UserTagSource& file : observed) {
            checkCancellation(stop);
            // Both branches of the identity query need a volume, so a file without one is looked
            // up by path alone.
            if (file.volumeIdentifier) {
                byIdentity.reset();
                byIdentity.bind(1, file.volumeIdentifier);
                byIdentity.bind(2, file.fileResourceIdentifier);
                byIdentity.bind(3, file.volumeRelativePath);
                collect(byIdentity, identityColumns);
            }
            byPath.reset();
            byPath.bind(1, file.path);
            collect(byPath, pathColumns);
        }
    });
    return found;
}

// Works in two modes. With tagIDs, the folders and the inventory are ignored and the sources are
// those carrying at least one of the tags. Otherwise three searches add to one id set: rows
// recorded in the folders, rows whose identifiers match files there now, and rows without a
// resource identifier whose files are located there now. assignmentTagIDs narrows the loaded
// assignments in both modes, not the choice of sources.
UserTagArchive UserTagStore::archiveForFolders(const std::set<std::string>& folders,
                                               const std::optional<std::set<Uuid>>& tagIDs,
                                               const std::optional<std::set<Uuid>>& assignmentTagIDs,
                                               const std::optional<DirectoryInventory>& inventory,
                                               const std::stop_token& stop) const {
    checkCancellation(stop);
    UserTagArchive archive;
    // A present but empty set is not the same as no set: it selects no sources, and the folders
    // are still not consulted.
    if (tagIDs) {
        read([&](Connection& db) {
            std::set<Uuid> sourceIDs;
            Statement select = db.prepare(
                "SELECT DISTINCT source_id FROM user_tag_assignments WHERE tag_id IN (SELECT value FROM json_each(?))");
            select.bind(1, detail::idArrayText(*tagIDs));
            collectIDs(select, sourceIDs);
            select.finalize();
            archive = loadArchive(db, UserTagRowLayout::current, sourceIDs, assignmentTagIDs, true);
        });
        return archive;
    }

    // The sets must be equal. An inventory covering more folders is refused too, as its extra
    // files would bring in sources nobody asked for.
    if (inventory && inventory->directories != folders)
        throw std::invalid_argument("the directory inventory was built for other folders");
    const PerFolderVolumeFacts listingVolumes(volumes());
    const auto observeListed = [&listingVolumes](const std::string& path) -> std::optional<UserTagSource> {
        try {
            // The random id is a placeholder: only the volume and resource identifiers of listed
            // files are used below, and the ids that reach the archive come from the database.
            return UserTagSource::observe(path, Uuid::random(), false, listingVolumes);
        } catch (const std::exception&) {
            // One file that cannot be observed, for instance because it vanished after being
            // listed, is reported as absent instead of failing the whole listing.
            return std::nullopt;
        }
    };
    const DirectoryInventory listed =
        inventory ? *inventory : DirectoryInventory::build(folders, listFolder, true, observeListed, false, stop);
    checkCancellation(stop);

    // The inventory's files by volume, each volume's identifiers once.
    std::map<Bytes, std::set<Bytes>> identifiersByVolume;
    for (const UserTagSource& source : listed.sources) {
        if (!source.volumeIdentifier) continue;
        // The entry is created even when the file has no resource identifier. Such a volume gets
        // an empty set, which skips the batches below but still lets the search for unidentified
        // rows visit it.
        auto& identifiers = identifiersByVolume[*source.volumeIdentifier];
        if (source.fileResourceIdentifier) identifiers.insert(*source.fileResourceIdentifier);
    }

    read([&](Connection& db) {
        checkCancellation(stop);
        std::set<Uuid> sourceIDs;

        // Files recorded in the folders when they were tagged.
        Statement recorded = db.prepare("SELECT id FROM user_tag_sources WHERE directory_path = ?");
        // The folder is compared for equality, so files recorded in a subfolder are found only if
        // that subfolder is in the set itself.
        for (const std::string& folder : folders) {
            checkCancellation(stop);
            recorded.reset();
            recorded.bind(1, folder);
            collectIDs(recorded, sourceIDs);
        }
        recorded.finalize();

        // Files in the folders now, wherever they were tagged.
        for (const auto& [volume, identifiers] : identifiersByVolume) {
            const std::vector<Bytes> list(identifiers.begin(), identifiers.end());
            // Each identifier takes one bound parameter, and SQLite limits those per statement.
            // With a batch size of 500, 1200 identifiers would give batches of 500, 500 and 200;
            // an empty list gives none.
            for (std::size_t start = 0; start < list.size(); start += kIdentifierBatchSize) {
                checkCancellation(stop);
                const std::size_t count = std::min(kIdentifierBatchSize, list.size() - start);
                std::string sql = "SELECT id FROM user_tag_sources WHERE volume_identifier = ? AND "
                                  "file_resource_identifier IN (";
                for (std::size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ",?";
                sql += ")";
                Statement batch = db.prepare(sql);
                batch.bind(1, volume);
                // Parameter 1 is the volume, so the identifier at i = 0 is bound to parameter 2.
                for (std::size_t i = 0; i < count; ++i) batch.bind(int(i) + 2, list[start + i]);
                collectIDs(batch, sourceIDs);
            }
        }

        // Files tagged without a resource identifier, where they are now.
        Statement unidentified =
            db.prepare("SELECT * FROM user_tag_sources WHERE volume_identifier = ? AND file_resource_identifier IS NULL");
        std::optional<detail::UserTagRowColumns> columns;
        for (const auto& entry : identifiersByVolume) {
            unidentified.reset();
            unidentified.bind(1, entry.first);
            while (unidentified.step()) {
                checkCancellation(stop);
                if (!columns) columns.emplace(unidentified, "user_tag_sources");
                const UserTagSource stored = detail::decodeSourceRow(unidentified, *columns);
                // The row says only where the file was, so its present place is looked up on disk
                // for each candidate. A file that cannot be located, or now lies elsewhere, is not
                // added here, though the search by recorded folder may already have added it.
                const auto current = stored.locateCurrent(volumes());
                if (current && folders.contains(detail::folderOf(current->path))) sourceIDs.insert(stored.id);
            }
        }
        unidentified.finalize();

        archive = loadArchive(db, UserTagRowLayout::current, sourceIDs, assignmentTagIDs, true);
    });
    return archive;
}

// A source is left out of the result when it has no row, no stored duration, or a row with another
// size or date; the caller cannot tell these cases apart.
std::map<Uuid, double> UserTagStore::storedDurations(const std::vector<UserTagSource>& sources) const {
    std::map<Uuid, double> durations;
    std::set<Uuid> ids;
    for (const UserTagSource& source : sources) ids.insert(source.id);
    const auto facts = sourceFacts(ids);
    for (const UserTagSource& source : sources) {
        // Only a duration measured for the version the caller holds.
        const auto stored = facts.find(source.id);
        if (stored != facts.end() && stored->second.durationSeconds && stored->second.byteCount == source.byteCount &&
            stored->second.modifiedAt == source.modifiedAt)
            durations.try_emplace(source.id, *stored->second.durationSeconds);
    }
    return durations;
}

// Ids without a row are simply missing from the map, but one malformed row throws and ends the
// whole call.
std::map<Uuid, UserTagSourceFacts> UserTagStore::sourceFacts(const std::set<Uuid>& sourceIDs) const {
    std::map<Uuid, UserTagSourceFacts> facts;
    if (sourceIDs.empty()) return facts;
    read([&](Connection& db) {
        Statement select = db.prepare(
            "SELECT id, duration_seconds, byte_count, modified_at FROM user_tag_sources "
            "WHERE id IN (SELECT value FROM json_each(?))");
        select.bind(1, detail::idArrayText(sourceIDs));
        const detail::UserTagRowColumns columns(select, "user_tag_sources");
        while (select.step()) {
            const auto id = detail::rowText(select, columns, "id");
            const auto uuid = id ? Uuid::parse(*id) : std::nullopt;
            if (!uuid) throw UserTagError(UserTagError::Kind::invalidSource, "a stored source id is not a UUID");
            const auto byteCount = detail::rowInteger(select, columns, "byte_count");
            const auto modifiedAt = detail::rowReal(select, columns, "modified_at");
            if (!byteCount || !modifiedAt)
                throw UserTagError(UserTagError::Kind::invalidSource, "a stored source has no size or date");
            // The duration may stay empty, while size and date are required because
            // storedDurations compares them.
            facts[*uuid] = {detail::rowReal(select, columns, "duration_seconds"), *byteCount, *modifiedAt};
        }
    });
    return facts;
}

// A verified folder takes precedence over the recorded one: a source recorded in /a but verified
// in /b yields /b only. EXISTS keeps a source with several of the tags from being counted once per
// tag.
std::set<std::string> UserTagStore::folderPaths(const std::set<Uuid>& tagIDs) const {
    std::set<std::string> folders;
    if (tagIDs.empty()) return folders;
    read([&](Connection& db) {
        Statement select = db.prepare(
            "SELECT DISTINCT COALESCE(s.verified_directory, s.directory_path) FROM user_tag_sources s\n"
            "WHERE EXISTS (SELECT 1 FROM user_tag_assignments a WHERE a.source_id = s.id AND a.tag_id IN "
            "(SELECT value FROM json_each(?)))");
        select.bind(1, detail::idArrayText(tagIDs));
        while (select.step()) {
            const ColumnType type = select.columnType(0);
            // NULL comes back only when a source has neither folder, and such a source is skipped.
            if (type == ColumnType::null) continue;
            if (type != ColumnType::text) throw UserTagRowDecodingError("a tagged file's folder is not text");
            folders.insert(select.columnText(0));
        }
    });
    return folders;
}

// Uses the same choice between verified and recorded folder as folderPaths, so a folder returned
// there finds its tags here. A tag on several files is listed once, and the order follows name_key
// rather than the displayed name.
std::vector<std::string> UserTagStore::tagNamesInFolder(const std::string& folder) const {
    std::vector<std::string> names;
    read([&](Connection& db) {
        Statement select = db.prepare(
            "SELECT t.name FROM user_tags t WHERE EXISTS (SELECT 1 FROM user_tag_assignments a "
            "JOIN user_tag_sources s ON s.id = a.source_id WHERE a.tag_id = t.id "
            "AND COALESCE(s.verified_directory, s.directory_path) = ?) ORDER BY t.name_key");
        select.bind(1, folder);
        const detail::UserTagRowColumns columns(select, "user_tags");
        while (select.step()) {
            auto name = detail::rowText(select, columns, "name");
            if (!name) throw UserTagRowDecodingError("user_tags.name is NULL");
            names.push_back(std::move(*name));
        }
    });
    return names;
}

}  // namespace tovrin
