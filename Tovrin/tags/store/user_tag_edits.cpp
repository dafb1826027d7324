// The tag store's edits: each one a function on a copy of the whole stored
// state, run by perform inside one write transaction, and the undo of their
// records.
#include "Tovrin/tags/store/user_tag_store.h"

#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace tovrin {
namespace {

using Kind = UserTagError::Kind;

// The calls in this file all come before applyArchive is reached, so an edit that fails has
// changed only its copy of the state.
[[noreturn]] void fail(Kind kind, const std::string& detail) { throw UserTagError(kind, detail); }

// Tags and sources by id text, assignments by tag id, source id and extent
// key: the order the database load returns, so a reloaded archive compares
// equal array by array.
void sortCanonically(UserTagArchive& archive) {
    const auto byID = [](const auto& a, const auto& b) { return a.id < b.id; };  // bytes order is text order
    std::sort(archive.tags.begin(), archive.tags.end(), byID);
    std::sort(archive.sources.begin(), archive.sources.end(), byID);
    std::sort(archive.assignments.begin(), archive.assignments.end(), UserTagAssignment::sortsBefore);
}

std::unordered_set<UserTagAssignmentKey> assignmentKeys(const std::vector<UserTagAssignment>& assignments) {
    std::unordered_set<UserTagAssignmentKey> keys;
    keys.reserve(assignments.size());
    for (const auto& assignment : assignments) keys.insert(assignment.key());
    return keys;
}

template <typename T>
auto findByID(std::vector<T>& items, const Uuid& id) {
    return std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == id; });
}

// The tag of the name: by its key, else through the aliases, else a new one.
UserTag& tagNamed(UserTagArchive& archive, const UserTagName& name, const UserTagStore::Clock& now) {
    const auto byKey = std::find_if(archive.tags.begin(), archive.tags.end(),
                                    [&](const UserTag& tag) { return tag.name.key() == name.key(); });
    if (byKey != archive.tags.end()) return *byKey;
    if (const auto alias = archive.aliases.find(name.key()); alias != archive.aliases.end()) {
        // An alias whose tag is not in the archive is passed over, and the name gets a new tag.
        if (const auto aliased = findByID(archive.tags, alias->second); aliased != archive.tags.end()) return *aliased;
    }
    const double created = now();
    // Appending may move all tags, so a reference from an earlier call must not be kept;
    // assignTags copies the id out at once.
    archive.tags.push_back(UserTag{Uuid::random(), name, created, created});
    return archive.tags.back();
}

void requireValidRange(const UserTagExtent& extent) {
    if (const auto& range = extent.interval()) UserTagStore::checkedRange(range->startSeconds(), range->endSeconds());
}

const char* removalName(const UserTagRemovalScope& scope) {
    struct Name {
        const char* operator()(const UserTagRemovalScope::Tag&) const { return "Remove Tag"; }
        const char* operator()(const UserTagRemovalScope::Moments& m) const {
            return m.targets.size() == 1 ? "Remove Moment" : "Remove Moments";
        }
        const char* operator()(const UserTagRemovalScope::WholeFileTags&) const { return "Remove File Tags"; }
        const char* operator()(const UserTagRemovalScope::AllTagsAndMoments&) const {
            return "Remove File Tags and Moments";
        }
    };
    return std::visit(Name{}, scope.value);
}

// Removes what the scope names from the archive.
void removeScope(UserTagArchive& archive, const UserTagRemovalScope& scope) {
    auto& assignments = archive.assignments;
    if (const auto* tag = std::get_if<UserTagRemovalScope::Tag>(&scope.value)) {
        std::erase_if(assignments, [&](const UserTagAssignment& a) {
            return a.tagID == tag->tagID && tag->targets.contains(a.target);
        });
    } else if (const auto* moments = std::get_if<UserTagRemovalScope::Moments>(&scope.value)) {
        std::unordered_set<UserTagAssignmentKey> keys;
        for (const auto& m : moments->targets) keys.insert({m.tagID, {m.sourceID, UserTagExtent::range(m.range)}});
        const auto found = std::count_if(assignments.begin(), assignments.end(),
                                         [&](const UserTagAssignment& a) { return keys.contains(a.key()); });
        // All or nothing: with three Moments asked for and two found, the edit fails and none of
        // them goes. The other scopes just take what matches.
        if (std::size_t(found) != keys.size()) fail(Kind::staleChange, "a Moment to remove no longer exists");
        std::erase_if(assignments, [&](const UserTagAssignment& a) { return keys.contains(a.key()); });
    } else if (const auto* whole = std::get_if<UserTagRemovalScope::WholeFileTags>(&scope.value)) {
        std::erase_if(assignments, [&](const UserTagAssignment& a) {
            return a.target.extent.isWholeFile() && whole->sourceIDs.contains(a.target.sourceID);
        });
    } else {
        // The last alternative by elimination. A fifth kind of scope without its own branch would
        // end here, and std::get would throw.
        const auto& all = std::get<UserTagRemovalScope::AllTagsAndMoments>(scope.value);
        std::erase_if(assignments, [&](const UserTagAssignment& a) { return all.sourceIDs.contains(a.target.sourceID); });
    }
}

}  // namespace

// New ranges in assignTags and replaceMoments go through this check. Start and end may be equal: 5
// to 5 passes, 5 to 4 does not.
MomentInterval UserTagStore::checkedRange(double startSeconds, double endSeconds) {
    // Finiteness has to be tested by itself, since these comparisons are false for NaN and would
    // let it through.
    if (!std::isfinite(startSeconds) || !std::isfinite(endSeconds) || startSeconds < 0 || endSeconds < startSeconds)
        fail(Kind::invalidRange, "a range from " + std::to_string(startSeconds) + " to " + std::to_string(endSeconds));
    return MomentInterval(startSeconds, endSeconds);
}

// Loads the whole state, lets edit change a copy, checks and sorts the copy, then has applyArchive
// write the differences. All of it runs inside one write, so the state compared is the state
// changed. An edit gives up by throwing. The record returned is what revert takes.
UserTagChange UserTagStore::perform(const std::string& actionName,
                                    const std::function<void(UserTagArchive&)>& edit) const {
    UserTagChange change;
    write([&](Connection& db) {
        // Unvalidated: an edit (a restore) may be what mends a damaged state.
        UserTagArchive before = loadArchive(db, UserTagRowLayout::current, std::nullopt, std::nullopt, false);
        UserTagArchive after = before;
        edit(after);
        // The stored sources as they are; a source this edit adds or changes
        // must have a clean path (a restore checks its whole backup first).
        (void)after.validated(UserTagArchive::PathRule::asStored);
        std::unordered_map<Uuid, const UserTagSource*> stored;
        stored.reserve(before.sources.size());
        for (const UserTagSource& source : before.sources) stored.emplace(source.id, &source);
        for (const UserTagSource& source : after.sources) {
            const auto found = stored.find(source.id);
            if ((found == stored.end() || !(*found->second == source)) &&
                !UserTagArchive::pathsHold(source, UserTagArchive::PathRule::normalForm))
                fail(Kind::invalidSource, "source " + source.id.string());
        }
        // revert compares after with a fresh load, array by array. Without the sort, an assignment
        // just appended would sit at the end here but perhaps elsewhere in the load, and the undo
        // would fail as stale.
        sortCanonically(after);
        applyArchive(db, after, before, true);
        change = UserTagChange{std::move(before), std::move(after), actionName};
    });
    return change;
}

// An undo is allowed only while the stored state is exactly what the edit wrote, so later edits
// have to be undone first. The record returned has the two states exchanged, so reverting it is
// the redo.
UserTagChange UserTagStore::revert(const Change& change) const {
    UserTagChange inverse;
    write([&](Connection& db) {
        const UserTagArchive stored = loadArchive(db, UserTagRowLayout::current, std::nullopt, std::nullopt, true);
        if (stored != change.after) fail(Kind::staleChange, "the tags changed since \"" + change.actionName + "\"");
        // Passes false because perform loaded before without validation, so the check is still
        // due.
        applyArchive(db, change.before, stored, false);
        inverse = UserTagChange{change.after, change.before, change.actionName};
    });
    return inverse;
}

UserTagArchive UserTagStore::archive() const {
    UserTagArchive archive;
    read([&](Connection& db) {
        archive = loadArchive(db, UserTagRowLayout::current, std::nullopt, std::nullopt, true);
    });
    return archive;
}

// Names and ranges are checked before the transaction opens. Assigning what is already there adds
// nothing and leaves the tag's updatedAt alone. A name without targets still creates its tag.
UserTagChange UserTagStore::assignTags(const std::vector<std::string>& names, const std::vector<UserTagTarget>& targets,
                                       const std::vector<UserTagSource>& sources) const {
    std::vector<UserTagName> normalized;
    normalized.reserve(names.size());
    for (const auto& name : names) normalized.push_back(UserTagName::make(name));
    for (const auto& target : targets) requireValidRange(target.extent);

    return perform(names.size() == 1 ? "Add Tag" : "Add Tags", [&](UserTagArchive& a) {
        for (const UserTagSource& given : sources) {
            // A source may be new or identical to the stored one. One that differs is refused
            // rather than overwritten; locateSource is the edit for pointing a stored source at
            // another file record.
            const auto stored = findByID(a.sources, given.id);
            if (stored == a.sources.end()) a.sources.push_back(given);
            else if (*stored != given) fail(Kind::staleChange, "source " + given.id.string() + " is stored otherwise");
        }
        // Grows with each insert below, so two names that lead to one tag, or a target listed
        // twice, give a single assignment.
        auto keys = assignmentKeys(a.assignments);
        for (const UserTagName& name : normalized) {
            const Uuid tagID = tagNamed(a, name, m_now).id;
            for (const UserTagTarget& target : targets) {
                UserTagAssignment assignment{tagID, target, m_now()};
                if (!keys.insert(assignment.key()).second) continue;  // an existing assignment keeps its date
                a.assignments.push_back(assignment);
                UserTag& tag = *findByID(a.tags, tagID);
                // Never before its creation, should the clock have gone back.
                tag.updatedAt = std::max(tag.updatedAt, assignment.assignedAt);
            }
        }
    });
}

UserTagChange UserTagStore::renameTag(const Uuid& tagID, const std::string& name) const {
    const UserTagName renamed = UserTagName::make(name);
    return perform("Rename Tag", [&](UserTagArchive& a) {
        const auto tag = findByID(a.tags, tagID);
        if (tag == a.tags.end()) fail(Kind::missingTag, "tag " + tagID.string());
        for (const UserTag& other : a.tags)
            if (other.id != tagID && other.name.key() == renamed.key()) fail(Kind::nameInUse, "another tag's name");
        // A former name of this same tag is allowed, so x renamed to y can go back to x. Another
        // tag's is refused: tagNamed tries tag names before aliases, so the name would stop
        // leading to that other tag.
        if (const auto alias = a.aliases.find(renamed.key()); alias != a.aliases.end() && alias->second != tagID)
            fail(Kind::nameInUse, "another tag's former name");
        // The old name keeps finding the tag, even when only its case changes.
        a.aliases[tag->name.key()] = tagID;
        *tag = UserTag{tagID, renamed, tag->createdAt, std::max(tag->updatedAt, m_now())};
    });
}

// Erases the tag together with the assignments, aliases and redirects that lead to it, so its
// present and former names are free for other tags. An id that no tag has is not reported.
UserTagChange UserTagStore::deleteTag(const Uuid& tagID) const {
    return perform("Delete Tag", [&](UserTagArchive& a) {
        std::erase_if(a.assignments, [&](const UserTagAssignment& assignment) { return assignment.tagID == tagID; });
        std::erase_if(a.aliases, [&](const auto& alias) { return alias.second == tagID; });
        std::erase_if(a.tags, [&](const UserTag& tag) { return tag.id == tagID; });
        std::erase_if(a.redirects, [&](const auto& redirect) { return redirect.second == tagID; });
    });
}

// An empty set of Moments is turned away here because removeScope would find 0 of 0 and accept it.
// The other scopes may be empty and then remove nothing.
UserTagChange UserTagStore::remove(const RemovalScope& scope, const std::optional<std::string>& actionName) const {
    if (const auto* moments = std::get_if<RemovalScope::Moments>(&scope.value); moments && moments->targets.empty())
        fail(Kind::staleChange, "no Moment to remove");
    return perform(actionName.value_or(removalName(scope)), [&](UserTagArchive& a) { removeScope(a, scope); });
}

// For each tag, all old ranges give way to the new ones, which carry the earliest date among those
// replaced: 10 to 20 assigned at 300 and 20 to 30 assigned at 200 become 10 to 30 assigned at 200.
// Should one tag lack an old range, the edit fails for all tags.
UserTagChange UserTagStore::replaceMoments(const std::set<Uuid>& tagIDs, const Uuid& sourceID,
                                           const std::vector<MomentInterval>& oldRanges,
                                           const std::vector<MomentInterval>& newRanges,
                                           const std::string& actionName) const {
    if (tagIDs.empty() || oldRanges.empty() || newRanges.empty()) fail(Kind::staleChange, "nothing to replace");
    for (const auto& range : newRanges) checkedRange(range.startSeconds(), range.endSeconds());

    // A set, so that a range listed twice counts once when the number found is compared. Old
    // ranges need no check of their own: one that is not stored fails there.
    std::unordered_set<UserTagTarget> oldTargets;
    for (const auto& range : oldRanges) oldTargets.insert({sourceID, UserTagExtent::range(range)});

    return perform(actionName, [&](UserTagArchive& a) {
        for (const Uuid& tagID : tagIDs) {  // a set of ids is in text order
            const auto replaced = [&](const UserTagAssignment& assignment) {
                return assignment.tagID == tagID && oldTargets.contains(assignment.target);
            };
            std::size_t found = 0;
            double earliest = 0;
            for (const auto& assignment : a.assignments) {
                if (!replaced(assignment)) continue;
                // The first match sets earliest outright, so its starting 0 is never taken for a
                // date.
                earliest = found++ == 0 ? assignment.assignedAt : std::min(earliest, assignment.assignedAt);
            }
            if (found != oldTargets.size())
                fail(Kind::staleChange, "a Moment to replace no longer exists");
            std::erase_if(a.assignments, replaced);

            // Taken after the erase, so a range that is both old and new can be put back. A new
            // range the tag has anyway is skipped, and the existing assignment keeps its own date.
            auto keys = assignmentKeys(a.assignments);
            for (const auto& range : newRanges) {
                UserTagAssignment assignment{tagID, {sourceID, UserTagExtent::range(range)}, earliest};
                if (keys.insert(assignment.key()).second) a.assignments.push_back(assignment);
            }
        }
    });
}

UserTagChange UserTagStore::restore(const UserTagArchive& backup) const {
    (void)backup.validated();  // a backup from outside: clean paths only
    // Replaces the copy as a whole, aliases and redirects included. applyArchive still works from
    // the differences, so tags, sources and assignments the backup shares with the store are not
    // rewritten.
    return perform("Restore Tags Backup", [&](UserTagArchive& a) { a = backup; });
}

UserTagChange UserTagStore::locateSource(const Uuid& sourceID, const UserTagSource& observed) const {
    return perform("Locate Tagged File", [&](UserTagArchive& a) {
        const auto stored = findByID(a.sources, sourceID);
        if (stored == a.sources.end()) fail(Kind::invalidSource, "source " + sourceID.string());
        if (stored->byteCount != observed.byteCount || stored->modifiedAt != observed.modifiedAt)
            fail(Kind::staleChange, "the picked file is not the tagged one");
        for (const UserTagSource& other : a.sources)
            if (other.id != sourceID && other.hasSameIdentity(observed))
                fail(Kind::ambiguousIdentity, "the picked file is tagged as source " + other.id.string());
        // The id stays, so the assignments still refer to this source. If the record differs from
        // the stored one, perform requires its paths in normal form and applyArchive clears its
        // duration and check result.
        UserTagSource located = observed;
        located.id = sourceID;
        *stored = std::move(located);
    });
}

}  // namespace tovrin
