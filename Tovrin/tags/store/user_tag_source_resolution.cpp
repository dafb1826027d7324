// Turning fresh observations of the files about to be tagged into the
// sources the database uses for them: the stored one when the file is known,
// the observation itself stored as new otherwise.
#include "Tovrin/tags/store/user_tag_store.h"

#include "Tovrin/tags/store/detail/user_tag_rows.h"

#include <algorithm>

namespace tovrin {
namespace {

using Kind = UserTagError::Kind;

[[noreturn]] void failResolution(Kind kind, const std::string& detail) { throw UserTagError(kind, detail); }

// Without resource identifiers, whether a stored source sits at the
// observation's place on its volume.
bool holdsPlaceOf(const UserTagSource& stored, const UserTagSource& observed) {
    // Both paths must be present: two empty optionals compare equal, so two sources on one volume
    // without a path would otherwise count as sitting at the same place.
    return !stored.fileResourceIdentifier && stored.volumeIdentifier == observed.volumeIdentifier &&
           stored.volumeRelativePath && observed.volumeRelativePath &&
           *stored.volumeRelativePath == *observed.volumeRelativePath;
}

}  // namespace

// Works in two passes inside one write transaction: the first gathers the ids of stored sources
// that could matter to an observation, the second decides file by file on a copy of just those. A
// refusal throws before anything is written, so one bad file leaves the whole batch unstored.
std::vector<UserTagSource> UserTagStore::resolveSources(const std::vector<UserTagSource>& observed) const {
    std::vector<UserTagSource> resolved;
    write([&](Connection& db) {
        std::set<Uuid> candidates;
        // The id arm finds a stored source wherever it sits, so the id clash check below can see
        // it. In the other arm a NULL volume equals nothing in SQL, which leaves the id as the
        // only way to a match.
        Statement select = db.prepare(
            "SELECT id FROM user_tag_sources WHERE id = ? OR\n"
            "(volume_identifier = ? AND (file_resource_identifier = ? OR\n"
            "(file_resource_identifier IS NULL AND volume_relative_path = ?)))");
        for (const UserTagSource& file : observed) {
            select.reset();
            select.bind(1, file.id.string());
            select.bind(2, file.volumeIdentifier);
            select.bind(3, file.fileResourceIdentifier);
            select.bind(4, file.volumeRelativePath);
            detail::collectIDs(select, candidates);
        }
        select.finalize();

        const UserTagArchive loaded = loadArchive(db, UserTagRowLayout::current, candidates, std::nullopt, true);
        UserTagArchive changed = loaded;
        resolved.clear();
        for (const UserTagSource& file : observed) {
            // Among the sources as they stand, those appended for earlier observations included.
            std::vector<UserTagSource*> matches;
            // The pointers last only until the push_back below may reallocate the vector, so they
            // are gathered anew for each file. A file observed twice matches, the second time, the
            // source its first observation appended, and both results carry one id.
            for (UserTagSource& stored : changed.sources)
                if (stored.hasSameIdentity(file)) matches.push_back(&stored);
            if (matches.size() > 1) failResolution(Kind::ambiguousIdentity, file.path + " is two tagged files");
            if (matches.size() == 1) {
                UserTagSource& stored = *matches.front();
                if (stored.byteCount != file.byteCount || stored.modifiedAt != file.modifiedAt)
                    failResolution(Kind::staleChange, file.path + " changed since it was tagged");
                if (stored.path != file.path || !stored.bookmark) {
                    // Assignments refer to a source by id, so the observation replaces the other
                    // fields while the stored id stays.
                    UserTagSource refreshed = file;
                    refreshed.id = stored.id;
                    stored = std::move(refreshed);
                }
                resolved.push_back(stored);
                continue;
            }
            // Reached only when no stored source shares this identity, so a source found at the
            // same place stands for a different file.
            if (!file.fileResourceIdentifier &&
                std::any_of(changed.sources.begin(), changed.sources.end(),
                            [&](const UserTagSource& stored) { return holdsPlaceOf(stored, file); }))
                failResolution(Kind::staleChange, "another file now sits where a tagged file was: " + file.path);
            if (!file.hasUsableIdentity()) failResolution(Kind::invalidSource, file.path + " cannot be recognised again");
            if (std::any_of(changed.sources.begin(), changed.sources.end(),
                            [&](const UserTagSource& stored) { return stored.id == file.id; }))
                failResolution(Kind::invalidSource, "the observation of " + file.path + " has a stored source's id");
            changed.sources.push_back(file);
            resolved.push_back(file);
        }
        // Both archives cover the same part of the database, so sources outside the candidates are
        // not taken for deleted ones.
        applyArchive(db, changed, loaded, false);
    });
    return resolved;
}

}  // namespace tovrin
