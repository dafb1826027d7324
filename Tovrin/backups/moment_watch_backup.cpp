/*
 * Works out what restoring a Moment Watch backup would add to the existing watches, and words the
 * result. planRestore skips entries whose fingerprint is already known, renames those whose name
 * is taken and collects tag names that no current tag has. It changes nothing itself: the caller
 * creates the watches from the plan and then passes the counts and names to restoreSummary.
 */
#include "Tovrin/backups/moment_watch_backup.h"

#include "Tovrin/search/canonical_search_query.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QString>

#include <algorithm>
#include <unordered_set>

namespace tovrin {
namespace {

// Control characters that ordinary text does not contain, so that neighbouring fields cannot run
// together: "ab" with "c" and "a" with "bc" give different keys.
constexpr char kRecordSeparator = '\x1E';
constexpr char kUnitSeparator = '\x1F';

std::string lowercased(std::string_view text) {
    // Goes through QString because lowering byte by byte would miss letters outside ASCII, such as
    // "É".
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toLower().toStdString();
}

// Names clash case-insensitively; definitions hold them trimmed already.
std::string nameKey(std::string_view name) { return lowercased(name); }

}  // namespace

std::string MomentWatchBackup::fingerprint(const MomentWatchDefinition& definition) {
    std::vector<std::string> paths;
    for (const auto& scope : definition.scopes()) paths.push_back(scope.canonicalDirectoryPath());
    // Sorted so that the same folders listed in another order give the same fingerprint.
    std::sort(paths.begin(), paths.end());
    std::string joinedPaths;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) joinedPaths += kUnitSeparator;
        joinedPaths += paths[i];
    }
    std::string policy;
    try {
        policy = json::encodeCompact(encodeMomentResultPolicy(definition.resultPolicy()));
    } catch (const std::exception&) {
        // A policy that cannot be encoded counts as empty, so the comparison then rests on the
        // other fields.
        policy.clear();
    }
    std::string key = definition.name();
    key += kRecordSeparator;
    key += definition.rule().query();
    key += kRecordSeparator;
    // Unset and false both give an empty field, so they compare as equal.
    key += definition.rule().followsTags().value_or(false) ? "follows" : "";
    key += kRecordSeparator;
    key += joinedPaths;
    key += kRecordSeparator;
    key += policy;
    return key;
}

MomentWatchRestorePlan MomentWatchBackup::planRestore(const std::vector<MomentWatchDefinition>& backup,
                                                      const std::vector<MomentWatchDefinition>& existing,
                                                      const std::set<std::string>& currentTagKeys) {
    std::unordered_set<std::string> fingerprints;
    std::unordered_set<std::string> names;
    for (const auto& definition : existing) {
        fingerprints.insert(fingerprint(definition));
        names.insert(nameKey(definition.name()));
    }

    MomentWatchRestorePlan plan;
    for (const auto& entry : backup) {
        // The insert both tests and remembers, so an entry repeated within the backup is counted
        // as already present too. The fingerprint leaves out identity and dates, so a watch that
        // differs only in those is not restored again.
        if (!fingerprints.insert(fingerprint(entry)).second) {
            ++plan.alreadyPresentCount;
            continue;
        }

        const std::string& base = entry.name();
        std::string chosen = base;
        // If "Standup" exists with another query, the entry becomes "Standup (Restored)", and if
        // that is taken too, "Standup (Restored 2)". Case is ignored, so "standup" clashes as
        // well.
        for (int n = 1; names.contains(nameKey(chosen)); ++n)
            chosen = n == 1 ? base + " (Restored)" : base + " (Restored " + std::to_string(n) + ")";
        // Remembered at once, so a later entry of the same backup cannot be given this name.
        names.insert(nameKey(chosen));

        try {
            // The search through the list keeps each missing name once, in the order of first use,
            // which is the order the summary shows.
            for (const auto& key : compileTranscriptQuery(entry.rule().query()).expression.tagNameKeys())
                if (!currentTagKeys.contains(key) &&
                    std::find(plan.missingTagNames.begin(), plan.missingTagNames.end(), key) == plan.missingTagNames.end())
                    plan.missingTagNames.push_back(key);
        } catch (const MomentWatchQueryCompileError&) {
            // A query that does not compile names no tags.
        }

        // A fresh identity and no bindings: the restored watch binds its tag
        // names anew when it is saved. The entry was valid, and a suffix keeps
        // its name valid, so the initialiser's checks pass.
        TranscriptMomentRule rule(entry.rule().schemaVersion(), entry.rule().grammarVersion(), entry.rule().query());
        rule.setFollowsTags(entry.rule().followsTags());
        plan.definitions.emplace_back(Uuid::random(), chosen, entry.scopes(), std::move(rule), entry.resultPolicy(),
                                      entry.createdAt(), entry.updatedAt());
    }
    return plan;
}

std::string MomentWatchBackup::restoreSummary(std::size_t restoredCount, int alreadyPresentCount,
                                              const std::vector<std::string>& missingTagNames) {
    // The count comes from the caller and not from the plan, so a restore that stopped part way
    // can report what was really created. Zero takes the plural: "Restored 0 Moment Watches."
    std::string summary = restoredCount == 1 ? std::string("Restored 1 Moment Watch.")
                                             : "Restored " + std::to_string(restoredCount) + " Moment Watches.";
    if (alreadyPresentCount > 0)
        summary += alreadyPresentCount == 1 ? std::string(" 1 was already here.")
                                            : " " + std::to_string(alreadyPresentCount) + " were already here.";
    if (!missingTagNames.empty()) {
        summary += " No current tag is named ";
        for (std::size_t i = 0; i < missingTagNames.size(); ++i) {
            if (i > 0) summary += ", ";
            summary += "\u201C" + missingTagNames[i] + "\u201D";
        }
        summary += "; restore your tags backup to bring ";
        summary += missingTagNames.size() == 1 ? "it" : "them";
        summary += " back.";
    }
    return summary;
}

}  // namespace tovrin
