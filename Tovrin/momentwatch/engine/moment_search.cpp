/*
 * Turns a query and a folder into an unsaved watch definition, evaluates it once and returns the
 * page's Moments. The scope and the rule are built before the engine evaluates anything, so what
 * their constructors reject never reaches a store.
 */
#include "Tovrin/momentwatch/engine/moment_search.h"

#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"

#include <chrono>

namespace tovrin::UserTagQueryEvaluator {

std::vector<MomentMatch> searchMoments(std::string_view query, std::string_view folderPath,
                                       std::shared_ptr<TranscriptStore> transcriptStore,
                                       std::shared_ptr<UserTagStore> tagStore,
                                       const std::set<std::string>& enabledDirectories, bool followsTags,
                                       const std::stop_token& stop) {
    const MomentWatchQueryEngine engine(std::move(transcriptStore), std::move(tagStore),
                                        MomentWatchQueryEngine::defaultScanDirectory,
                                        MomentWatchQueryEngine::defaultMediaDuration);
    MomentWatchScope scope(folderPath);
    TranscriptMomentRule rule(TranscriptMomentRule::kSchemaVersion, TranscriptMomentRule::kGrammarVersion, query);
    if (followsTags) rule.setFollowsTags(true);
    const SystemTime createdAt = std::chrono::system_clock::now();
    const SystemTime updatedAt = std::chrono::system_clock::now();
    // With no merge gap, Moments still join when their widened intervals touch: hits at 8 to 10
    // and 10.8 to 12 become 7.5 to 10.5 and 10.3 to 12.5, which merge into 7.5 to 12.5.
    const MomentWatchDefinition definition(
        Uuid::random(), kMomentSearchName, {std::move(scope)}, std::move(rule),
        MomentResultPolicy(kMomentSearchContextSeconds, kMomentSearchContextSeconds, 0), createdAt, updatedAt);
    // Comes after the definition is built, so a blank folder or query is reported even when stop
    // is already requested.
    checkCancellation(stop);
    // One page of every file: the largest limit the transcript index takes.
    const MomentPage page =
        engine.evaluatePage(definition, enabledDirectories, {MomentWatchQueryEngine::kEveryFile, std::nullopt}, stop);
    return page.matches;
}

}  // namespace tovrin::UserTagQueryEvaluator
