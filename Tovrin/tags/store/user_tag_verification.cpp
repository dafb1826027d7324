/*
 * Tells whether tagged files are still where and what the database says they are, and stores the
 * answer. Source rows are read in pages, each source is located on disk, and its byte count and
 * modification time are compared with the stored ones to settle a status. Locating and recording
 * are separate steps, so a row may change in between; the recording update therefore matches on
 * the values the check began from. Other functions here give the present paths of unchanged
 * sources, and list folders and observe files that have no source yet.
 */
#include "Tovrin/tags/store/user_tag_store.h"

#include "Tovrin/files/filesystem_resource_identity_evidence.h"
#include "Tovrin/files/posix_directory_entry.h"
#include "Tovrin/tags/store/detail/user_tag_rows.h"
#include "Tovrin/volumes/file_status.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <sys/stat.h>

namespace tovrin {
namespace {

// The path is deliberately left out: a file located elsewhere with the same size and modification
// time still counts as unchanged.
bool unchanged(const UserTagSource& current, const UserTagSource& stored) {
    return current.byteCount == stored.byteCount && current.modifiedAt == stored.modifiedAt;
}

// Keeps the separator single: "/" and "a" give "/a", "/tmp" and "a" give "/tmp/a".
std::string childPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

}  // namespace

// The match is exact, case included. recordSourceCheck relies on it to keep other words out of the
// status column.
bool isUserTagStatus(std::string_view status) {
    constexpr std::array kStatuses = {userTagStatus::current, userTagStatus::changed, userTagStatus::missing,
                                      userTagStatus::offline, userTagStatus::unverified};
    return std::find(kStatuses.begin(), kStatuses.end(), status) != kStatuses.end();
}

// Entries that are not regular files are listed too, with the flag false.
std::vector<UserTagSource::DirectoryInventory::Entry> UserTagStore::listFolder(const std::string& folder) {
    std::vector<DirectoryInventory::Entry> entries;
    for (const POSIXDirectoryEntry& entry : readDirectoryEntries(folder)) {
        DirectoryInventory::Entry listed{childPath(folder, entry.name), false};
        if (entry.kind == POSIXDirectoryEntryKind::file) {
            listed.isRegularFile = true;
        } else if (entry.kind == POSIXDirectoryEntryKind::unknown) {
            // The directory entry didn't tell its kind, so the file's status is asked for, an
            // extra lookup spent on such entries alone. If that yields nothing, the entry stays
            // listed as not regular.
            const auto status = fileStatusOf(listed.path);
            listed.isRegularFile = status && status->isRegularFile();
        }
        entries.push_back(std::move(listed));
    }
    return entries;
}

// A file that can't be observed gives nothing instead of an error, so a caller going through many
// paths can pass over it.
std::optional<UserTagSource> UserTagStore::observeNewSource(const std::string& path) const {
    try {
        return UserTagSource::observe(path, Uuid::random(), false, volumes());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::set<UserTagStore::Bytes> UserTagStore::mountedVolumeIdentifiers() const {
    std::vector<std::string> roots;
    for (const VolumeFacts& volume : volumes().mountedVolumes()) roots.push_back(volume.mountPoint);
    // The root is added whether or not the volume list names it; the set folds a repeated
    // identifier into one.
    roots.push_back("/");
    std::set<Bytes> identifiers;
    for (const std::string& root : roots) {
        if (auto evidence = FilesystemResourceIdentityEvidence::forURL(root, volumes()))
            identifiers.insert(std::move(evidence->volumeIdentifier));
    }
    // A file known by its path is missing when gone, never offline.
    identifiers.insert(UserTagSource::pathIdentityVolume());
    return identifiers;
}

// Pages by id, not by offset: pass the last id of one page as after to get the next, and rows
// added or removed in between shift nothing. Sources without an assignment are left out.
std::vector<UserTagSource> UserTagStore::sourcesPage(const std::optional<std::string>& after, std::int64_t limit) const {
    std::vector<UserTagSource> page;
    read([&](Connection& db) {
        Statement select = db.prepare(
            "SELECT * FROM user_tag_sources WHERE id > ? AND EXISTS (SELECT 1 FROM user_tag_assignments "
            "WHERE source_id = user_tag_sources.id) ORDER BY id LIMIT ?");
        select.bind(1, after.value_or(std::string()));
        select.bind(2, limit);
        std::optional<detail::UserTagRowColumns> columns;
        while (select.step()) {
            // The column lookup is built on the first row and reused for the rest of the page.
            if (!columns) columns.emplace(select, "user_tag_sources");
            page.push_back(detail::decodeSourceRow(select, *columns));
        }
    });
    return page;
}

// Returns one result per source, in the caller's order, and writes nothing to the database.
std::vector<UserTagSourceCheck> UserTagStore::checkAvailability(const std::vector<UserTagSource>& sources,
                                                                const std::set<Bytes>& mountedVolumes,
                                                                const std::stop_token& stop) const {
    std::vector<UserTagSourceCheck> results;
    results.reserve(sources.size());
    for (const UserTagSource& stored : sources) {
        checkCancellation(stop);
        UserTagSourceCheck check{stored, {}, stored.locateCurrent(volumes())};
        // A located file is judged by its contents' size and date; the mounted volumes matter only
        // when none was found. A source with no volume identifier can't be called offline, so it
        // becomes missing.
        if (check.current) {
            check.status = unchanged(*check.current, stored) ? userTagStatus::current : userTagStatus::changed;
        } else if (stored.volumeIdentifier && !mountedVolumes.contains(*stored.volumeIdentifier)) {
            check.status = userTagStatus::offline;
        } else {
            check.status = userTagStatus::missing;
        }
        results.push_back(std::move(check));
    }
    return results;
}

// Returns false when no row matched: the source is gone, or its size or date was rewritten since
// stored was read, and the outdated verdict is dropped. A null duration keeps the stored one,
// whereas a null verifiedPath clears both the path and its directory.
bool UserTagStore::recordSourceCheck(Connection& db, std::string_view status, std::optional<double> durationSeconds,
                                     const std::optional<std::string>& verifiedPath, const UserTagSource& stored) {
    if (!isUserTagStatus(status))
        throw UserTagError(UserTagError::Kind::invalidSource, "check status \"" + std::string(status) + "\"");
    Statement update = db.prepare(
        "UPDATE user_tag_sources SET status = ?, verified_at = ?, duration_seconds = COALESCE(?, duration_seconds), "
        "verified_path = ?, verified_directory = ? WHERE id = ? AND byte_count = ? AND modified_at = ?");
    update.bind(1, status);
    update.bind(2, json::secondsSince2001(std::chrono::system_clock::now()));
    update.bind(3, durationSeconds);
    update.bind(4, verifiedPath);
    // Must change together with verified_path: the tag summaries group by this directory before
    // falling back on directory_path.
    update.bind(5, verifiedPath ? std::optional<std::string>(detail::folderOf(*verifiedPath)) : std::nullopt);
    update.bind(6, stored.id.string());
    update.bind(7, stored.byteCount);
    update.bind(8, stored.modifiedAt);
    update.step();
    return db.changes() > 0;
}

// Rounds up so that there are at most four slices: 10 sources give 3, 3, 3, 1 and 5 give 2, 2, 1.
// The minimum of 1 keeps the loop advancing; a count of 0 gives no slices.
std::vector<std::size_t> UserTagStore::currentSourceSliceSizes(std::size_t count) {
    std::vector<std::size_t> sizes;
    const std::size_t slice = std::max<std::size_t>(1, (count + 3) / 4);
    for (std::size_t start = 0; start < count; start += slice) sizes.push_back(std::min(slice, count - start));
    return sizes;
}

std::map<std::string, UserTagSource> UserTagStore::currentSourcesByPath(
    const std::vector<UserTagSource>& sources, const std::optional<std::set<std::string>>& folders,
    const std::stop_token& stop) const {
    // Runs on several threads at once, so it fills a list of its own and shares only what it
    // reads. The folder filter uses the path where the file is now, not the stored one.
    const auto locateSlice = [&](std::size_t begin, std::size_t end) {
        std::vector<UserTagSource> kept;
        for (std::size_t i = begin; i < end; ++i) {
            checkCancellation(stop);
            auto current = sources[i].locateCurrent(volumes());
            if (!current || !unchanged(*current, sources[i])) continue;
            if (folders && !folders->contains(detail::folderOf(current->path))) continue;
            kept.push_back(std::move(*current));
        }
        return kept;
    };
    std::vector<std::future<std::vector<UserTagSource>>> slices;
    std::size_t begin = 0;
    for (const std::size_t size : currentSourceSliceSizes(sources.size())) {
        slices.push_back(std::async(std::launch::async, locateSlice, begin, begin + size));
        begin += size;
    }
    // Every slice is waited for before any error leaves, since each reads
    // the caller's arguments. Slice order, not finishing order, decides
    // which source keeps a path that two share: the earliest one.
    std::vector<std::vector<UserTagSource>> found;
    std::exception_ptr failure;
    for (auto& slice : slices) {
        try {
            found.push_back(slice.get());
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    std::map<std::string, UserTagSource> byPath;
    for (auto& list : found)
        for (auto& current : list) byPath.try_emplace(current.path, std::move(current));
    return byPath;
}

// Maps present path to source id, despite the name. When two sources share a path, the earlier in
// the list keeps it.
std::map<std::string, Uuid> UserTagStore::currentPathsByID(const std::vector<UserTagSource>& sources) const {
    std::map<std::string, Uuid> byPath;
    for (const UserTagSource& source : sources) {
        const auto current = source.locateCurrent(volumes());
        if (current && unchanged(*current, source)) byPath.try_emplace(current->path, source.id);
    }
    return byPath;
}

}  // namespace tovrin
