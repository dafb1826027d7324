#pragma once
// The one object over "user-tags.sqlite": its schema and migrations, the
// mapping between rows and the tag values, the check of tagged files against
// the disk, the scoped reads the rest of the application makes, the edits
// with their change records and undo, the registration of newly tagged
// files, and the relocation of tags after the application moved files.
//
//   auto store = UserTagStore::open(supportFolder / UserTagStore::kFileName);   // migrates, repairs; throws
//   UserTagArchive tags = store->archiveForFolders({"/media/Clips"}, {}, {}, {}, stop);
//   for (const UserTagSummary& row : store->summaries(std::nullopt)) ...
//   auto sources = store->resolveSources({UserTagSource::observe(path, Uuid::random(), true, volumes)});
//   UserTagStore::Change change = store->assignTags({"Road Trip"}, {{sources[0].id, {}}}, {});
//   UserTagStore::Change undone = store->revert(change);   // staleChange once anything else wrote
//
// The store holds its writer (one connection behind one lock), the volume
// facts its observations use and its clock; it caches nothing, so share it
// freely between threads. Every operation without a Connection argument is
// one read or one write transaction on the writer; static operations taking a
// Connection run inside a transaction the caller holds. An edit writes only
// the rows that differ, and nothing when it fails. Dates are seconds since
// 2001-01-01, ids upper-case UUID text. Database failures throw DatabaseError
// (opening: MigrationError), rows that do not decode UserTagError,
// MomentIntervalError, json::DecodingError or UserTagRowDecodingError; long
// reads take a stop_token and throw CancellationError when it is requested.

#include "Tovrin/database/database.h"
#include "Tovrin/tags/store/user_tag_change.h"
#include "Tovrin/tags/tags.h"
#include "Tovrin/tags/user_tag_summary.h"
#include "Tovrin/volumes/volume_facts.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// Rows before the column migration carry whole values as JSON and the file
// has no redirects; the current layout has the projected columns.
enum class UserTagRowLayout { legacy = 1, current };

// A row the decoders cannot read: a column the statement lacks, or a value
// stored with another storage class than its column declares.
class UserTagRowDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A tagged file that is not current, with the reason the tag views show.
struct UserTagUnavailable {
    UserTagSource source;  // as stored
    std::string reason;
    const Uuid& id() const { return source.id; }
    friend bool operator==(const UserTagUnavailable&, const UserTagUnavailable&) = default;
};

// The words of the `status` column.
namespace userTagStatus {
inline constexpr std::string_view current = "current";
inline constexpr std::string_view changed = "changed";
inline constexpr std::string_view missing = "missing";
inline constexpr std::string_view offline = "offline";
inline constexpr std::string_view unverified = "unverified";
}  // namespace userTagStatus

// Whether the text is one of the five words.
bool isUserTagStatus(std::string_view status);

// "File changed since tagging", "Original file not found", "Drive
// disconnected"; any other word "File could not be checked".
std::string userTagUnavailableReason(std::string_view status);

// One classified source of a check.
struct UserTagSourceCheck {
    UserTagSource stored;
    std::string status;                    // current, changed, missing or offline
    std::optional<UserTagSource> current;  // where it was found, if anywhere
    friend bool operator==(const UserTagSourceCheck&, const UserTagSourceCheck&) = default;
};

// What the store keeps of a tagged file beside its identity.
struct UserTagSourceFacts {
    std::optional<double> durationSeconds;  // measured for the version recorded; none when never measured
    std::int64_t byteCount = 0;
    double modifiedAt = 0;  // seconds since 2001
    friend bool operator==(const UserTagSourceFacts&, const UserTagSourceFacts&) = default;
};

class UserTagStore final : public UserTagRelocationStore {
public:
    using Bytes = UserTagSource::Bytes;
    using DirectoryInventory = UserTagSource::DirectoryInventory;
    using Change = UserTagChange;
    using RemovalScope = UserTagRemovalScope;
    using MomentRemovalTarget = UserTagMomentRemovalTarget;
    // Now, in seconds since 2001; read once for every date an edit sets.
    using Clock = std::function<double()>;

    static constexpr const char* kFileName = "user-tags.sqlite";
    static constexpr std::size_t kMigrationCount = 3;
    // File resource identifiers looked up in one statement of the folder read.
    static constexpr std::size_t kIdentifierBatchSize = 200;
    // Sources the availability check reads and classifies at a time.
    static constexpr std::int64_t kCheckPageSize = 100;

    // One connection on the file (created when missing): WAL, foreign keys
    // on, busy timeout 5 s; reads and writes take turns on it. Throws DatabaseError.
    static std::shared_ptr<DatabasePool> openWriter(const std::filesystem::path& path);
    // The migrations in order ("v1-user-tags", "v2-user-tag-authorship-dates",
    // "v3-user-tag-columns"); with count, only the first count of them.
    static Migrator makeMigrator(std::size_t count = kMigrationCount);

    // Keeps the writer, applies the migrations, then projects every
    // assignment row that has no target kind yet, before returning. Any
    // failure is thrown (MigrationError for a migration) and leaves no store.
    // volumes default to the running system's mounts, now to the system clock.
    explicit UserTagStore(std::shared_ptr<DatabasePool> writer,
                          std::shared_ptr<const VolumeFactsProvider> volumes = nullptr, Clock now = {});
    // openWriter, then the constructor.
    static std::shared_ptr<UserTagStore> open(const std::filesystem::path& path,
                                              std::shared_ptr<const VolumeFactsProvider> volumes = nullptr);

    UserTagStore(const UserTagStore&) = delete;
    UserTagStore& operator=(const UserTagStore&) = delete;

    // The migration identifiers the constructor applied (empty for a current file).
    const std::vector<std::string>& appliedMigrations() const { return m_applied; }
    // Every recorded identifier, in the order applied.
    std::vector<std::string> recordedMigrations() const;

    // One read transaction (deferred, a snapshot) or one write transaction
    // (immediate) on the writer; an exception from body rolls back and
    // propagates. Not to be nested inside each other.
    void read(const std::function<void(Connection&)>& body) const;
    void write(const std::function<void(Connection&)>& body) const;

    // ---- Rows and values (inside the caller's transaction) -----------------

    // Every tag, alias and redirect (redirects only in the current layout),
    // and the sources with the given ids (all without a set) with their
    // assignments, narrowed to the given tags when a tag set is given; with
    // validate the archive must pass UserTagArchive::validated. Ids are bound
    // as one JSON array, so a set of any size is one statement.
    static UserTagArchive loadArchive(Connection& db, UserTagRowLayout layout,
                                      const std::optional<std::set<Uuid>>& sourceIDs,
                                      const std::optional<std::set<Uuid>>& tagIDs, bool validate);
    // A current row of user_tag_sources: path, byte_count and modified_at are
    // required (UserTagError invalidSource when NULL), the id must be UUID text.
    static UserTagSource decodeSourceRow(const Statement& row);
    // A row of user_tag_assignments: the extent from target_kind and the
    // bounds (invalidRange for another kind or a missing bound,
    // MomentIntervalError for bounds it refuses), or from the extent JSON
    // when the kind is NULL or the layout is legacy.
    static UserTagAssignment decodeAssignmentRow(const Statement& row, UserTagRowLayout layout);
    // Writes the source's columns, clearing its duration and check result.
    static void projectSourceColumns(Connection& db, const UserTagSource& source);
    static void projectAssignmentColumns(Connection& db, const UserTagAssignment& assignment);
    // The body of "v3-user-tag-columns": load the legacy layout, add the
    // columns, indexes and redirects, project every source and assignment.
    static void migrateToColumns(Connection& db);
    // Projects every assignment whose target kind is NULL; the count done.
    static std::size_t repairUnprojectedAssignments(Connection& db);

    // ---- Tagged files on the disk -------------------------------------------

    // A folder's direct contents, hidden names included, with the record's
    // regular-file kind (lstat where the record does not say); throws
    // std::system_error when the folder cannot be read.
    static std::vector<DirectoryInventory::Entry> listFolder(const std::string& folder);
    // The file at path under a fresh id, without a locator; nothing when it
    // cannot be observed.
    std::optional<UserTagSource> observeNewSource(const std::string& path) const;
    // The volume identifiers of the mounted volumes and of "/", and the one
    // of files known by their path.
    std::set<Bytes> mountedVolumeIdentifiers() const;
    // Up to limit sources that carry an assignment, in id order, after the id
    // text given (from the start without one).
    std::vector<UserTagSource> sourcesPage(const std::optional<std::string>& after, std::int64_t limit) const;
    // Classifies each source in order: current (found, size and date as
    // stored), changed (found, another size or date), offline (not found, its
    // recorded volume not mounted) or missing. Throws only CancellationError.
    std::vector<UserTagSourceCheck> checkAvailability(const std::vector<UserTagSource>& sources,
                                                      const std::set<Bytes>& mountedVolumes,
                                                      const std::stop_token& stop = {}) const;
    // Records a check of the stored source, keeping the stored duration when
    // none is given; only while the row still has the size and date that were
    // checked, so a source re-recorded meanwhile keeps its newer state. True
    // when the row was written. UserTagError invalidSource for a status other
    // than the five words.
    static bool recordSourceCheck(Connection& db, std::string_view status, std::optional<double> durationSeconds,
                                  const std::optional<std::string>& verifiedPath, const UserTagSource& stored);
    // The current, unchanged file of each source keyed by its current path,
    // kept only inside the folders when a set is given; found by at most four
    // concurrent slices, merged in slice order so the earliest source of a
    // shared path wins. Throws only CancellationError.
    std::map<std::string, UserTagSource> currentSourcesByPath(const std::vector<UserTagSource>& sources,
                                                              const std::optional<std::set<std::string>>& folders,
                                                              const std::stop_token& stop = {}) const;
    // The slice sizes currentSourcesByPath cuts count sources into.
    static std::vector<std::size_t> currentSourceSliceSizes(std::size_t count);
    // Current path -> source id of each unchanged source; the first source
    // of a shared path wins. Never throws.
    std::map<std::string, Uuid> currentPathsByID(const std::vector<UserTagSource>& sources) const;

    // ---- Scoped reads (one read transaction each) ---------------------------

    // The tags of the given files as they are now: a stored source counts
    // when it is the same file and its size and date are unchanged.
    UserTagArchive archiveForObservedSources(const std::vector<UserTagSource>& observed) const;
    // The stored sources that may be the given files now, without listing
    // any folder: those with a file's own identity evidence (its volume and
    // file resource identifier, or without one its volume-relative path) and
    // those recorded at a file's path, each once, in the files' order.
    // Throws CancellationError once stop is requested.
    std::vector<UserTagSource> storedSourcesOfFiles(const std::vector<UserTagSource>& observed,
                                                    const std::stop_token& stop = {}) const;
    // With tagIDs: every file carrying one of them. Otherwise the files in
    // the folders: recorded there, found there now by file resource
    // identifier, or (without one) located there now. The inventory, when
    // given, must have been built for exactly these folders
    // (std::invalid_argument otherwise); without one the folders are listed.
    // Assignments are narrowed to assignmentTagIDs when given.
    UserTagArchive archiveForFolders(const std::set<std::string>& folders, const std::optional<std::set<Uuid>>& tagIDs,
                                     const std::optional<std::set<Uuid>>& assignmentTagIDs,
                                     const std::optional<DirectoryInventory>& inventory,
                                     const std::stop_token& stop = {}) const;
    // Source id -> duration measured for the file version the source records.
    std::map<Uuid, double> storedDurations(const std::vector<UserTagSource>& sources) const;
    // Source id -> the stored duration, byte count and modification date of
    // each of the sources that is stored; no read at all for none.
    std::map<Uuid, UserTagSourceFacts> sourceFacts(const std::set<Uuid>& sourceIDs) const;
    // The folders of the files carrying any of the tags.
    std::set<std::string> folderPaths(const std::set<Uuid>& tagIDs) const;
    // The names of the tags used on files of the folder, by name key.
    std::vector<std::string> tagNamesInFolder(const std::string& folder) const;
    // One row per tag by name key; with a folder only the tags used there,
    // counted there.
    std::vector<UserTagSummary> summaries(const std::optional<std::string>& folder) const;

    // ---- Edits (one write transaction each) ---------------------------------
    //
    // Each edit checks its arguments, then reads the whole stored state,
    // changes a copy, validates it and writes only the rows that differ, and
    // returns the record of the whole state before and after with the edit's
    // action name. An edit that changes nothing returns equal archives and
    // writes nothing. Argument and precondition failures throw UserTagError
    // (named below), a state that fails UserTagArchive::validated its error;
    // nothing is written then. Any thread.

    // Every tag, source, assignment, alias and redirect, validated (one read).
    UserTagArchive archive() const;
    // "Add Tag" for one name, else "Add Tags": each name (invalidName when it
    // does not normalise) is found by its key, then through the aliases, else
    // made; each target gets an assignment dated now unless it has one. The
    // sources are files not stored yet; a stored one with the same id must
    // equal it (staleChange).
    Change assignTags(const std::vector<std::string>& names, const std::vector<UserTagTarget>& targets,
                      const std::vector<UserTagSource>& sources) const;
    // "Rename Tag": missingTag without the tag, invalidName, nameInUse when
    // the key is another tag's name or alias. The old key stays an alias of
    // the tag; updatedAt never moves back.
    Change renameTag(const Uuid& tagID, const std::string& name) const;
    // "Delete Tag": the tag, its assignments, its aliases and the redirects
    // to it. A tag that does not exist changes nothing.
    Change deleteTag(const Uuid& tagID) const;
    // The caller's name, else "Remove Tag", "Remove Moment" (one) or "Remove
    // Moments", "Remove File Tags", "Remove File Tags and Moments". Moments
    // must all exist and be at least one (staleChange). Tags and sources stay.
    Change remove(const RemovalScope& scope, const std::optional<std::string>& actionName = std::nullopt) const;
    // The caller's name: for each tag (in id text order) the Moments of
    // oldRanges on the source (each range once) are replaced by newRanges,
    // dated with the earliest replaced date; a new range the tag already has
    // there merges. staleChange for an empty argument or a missing Moment.
    Change replaceMoments(const std::set<Uuid>& tagIDs, const Uuid& sourceID, const std::vector<MomentInterval>& oldRanges,
                          const std::vector<MomentInterval>& newRanges, const std::string& actionName) const;
    // "Restore Tags Backup": the whole state becomes the backup, which must
    // pass UserTagArchive::validated first.
    Change restore(const UserTagArchive& backup) const;
    // "Locate Tagged File": the source takes every field of the file the user
    // picked but its id. invalidSource without the source, staleChange when
    // size or date differ, ambiguousIdentity when another source is that file.
    Change locateSource(const Uuid& sourceID, const UserTagSource& observed) const;
    // Writes the record's before state back, only while the database holds
    // exactly its after state (else staleChange, nothing written), and
    // returns the inverse record with the same action name.
    Change revert(const Change& change) const;

    // The stored source of each observed file, in order, writing new and
    // moved ones (no change record): the stored source when it is the same
    // file (refreshed when its path moved or it had no locator), else the
    // observation stored as new. ambiguousIdentity for two stored matches,
    // staleChange when the match has another size or date or (without
    // resource identifiers) another file sits at a tagged file's path,
    // invalidSource for a new file without a durable identity or with a
    // stored source's id. One write transaction; any thread.
    std::vector<UserTagSource> resolveSources(const std::vector<UserTagSource>& observed) const;

    // Turns the stored collections into target, inside the caller's
    // transaction: only rows that differ are deleted, inserted or rewritten
    // (a rewritten source loses its check result), in an order that keeps
    // the foreign keys and the name keys' uniqueness. current may be a part
    // of the database (some sources with their assignments); rows outside it
    // are left alone, so target must be made from the same part. Without
    // targetValidated, target must pass UserTagArchive::validated first.
    // Throws that error or the database's; the caller's transaction then
    // rolls back.
    static void applyArchive(Connection& db, const UserTagArchive& target, const UserTagArchive& current,
                             bool targetValidated);
    // The Moment interval of two bounds; UserTagError invalidRange unless
    // both are finite and 0 <= start <= end.
    static MomentInterval checkedRange(double startSeconds, double endSeconds);

    // ---- Relocation after file moves ----------------------------------------

    // Reads every source stored at or under an item's source path, or of its
    // file resource identifier, or anywhere on a moved folder's volume; keeps
    // those whose file is found now (at its path, else through its locator)
    // and that an item covers. One read transaction; files that cannot be
    // observed are skipped. Throws database and row decoding errors.
    std::vector<Relocation> planRelocations(const std::vector<MovedItem>& items) override;
    // In one write transaction; see UserTagRelocationStore.
    void applyRelocations(const std::vector<Relocation>& relocations, bool forward) override;

private:
    Change perform(const std::string& actionName, const std::function<void(UserTagArchive&)>& edit) const;

    std::shared_ptr<DatabasePool> m_writer;
    Clock m_now;
    std::vector<std::string> m_applied;  // fixed after construction
};

// The store the file moves open on an existing "user-tags.sqlite" (one
// connection, busy timeout 5 s), migrated. Throws DatabaseError or MigrationError.
std::unique_ptr<UserTagStore> openUserTagStore(const std::filesystem::path& path,
                                               std::shared_ptr<const VolumeFactsProvider> volumes = nullptr);

}  // namespace tovrin
