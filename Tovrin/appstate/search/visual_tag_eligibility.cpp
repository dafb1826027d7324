// Which Visual Search candidates carry the chosen tags: the hook the state
// installs on the visual search controller, over the tag database's verified
// sources of the searched folder.
#include "Tovrin/appstate/search/search_state.h"

#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/tags/user_tag.h"

#include <QPromise>

#include <cmath>

namespace tovrin {

namespace {

// A whole-file tag covers every candidate; a range only a finite time inside it, its end excluded.
bool covers(const UserTagExtent& extent, const std::optional<double>& seconds) {
    const auto& range = extent.interval();
    if (!range) return true;
    if (!seconds || !std::isfinite(*seconds)) return false;
    return range->startSeconds() <= *seconds && *seconds < range->endSeconds();
}

}  // namespace

ImageVectorSubjectSet SearchState::eligibleVisualCandidates(const UserTagStore& store,
                                                         const VisualTagCandidates& candidates,
                                                         const std::string& scopePath, const std::set<Uuid>& tagIDs,
                                                         UserTagCombination combination, const std::stop_token& stop) {
    const std::set<std::string> scope{scopePath};
    // The scope's sources that still verify against the folder's listing.
    const UserTagArchive archive = store.archiveForFolders(scope, std::nullopt, std::nullopt, std::nullopt, stop);
    std::set<Uuid> requested;
    for (const Uuid& id : tagIDs) {
        const auto redirect = archive.redirects.find(id);
        requested.insert(redirect == archive.redirects.end() ? id : redirect->second);
    }
    // Where each source's file stands now: its stored path while it matches, else where it was found.
    std::map<std::string, Uuid> sourceAtPath;
    for (const auto& [path, source] : store.currentSourcesByPath(archive.sources, scope, stop))
        sourceAtPath.emplace(path, source.id);
    const std::map<Uuid, std::vector<UserTagAssignment>> assignments =
        groupTagAssignmentsBySource(archive.assignments);

    ImageVectorSubjectSet eligible;
    for (const auto& [subject, path] : candidates) {
        checkCancellation(stop);
        const auto source = sourceAtPath.find(path);
        if (source == sourceAtPath.end()) continue;
        if (requested.empty()) {
            eligible.insert(subject);
            continue;
        }
        std::set<Uuid> matched;
        if (const auto group = assignments.find(source->second); group != assignments.end())
            for (const UserTagAssignment& assignment : group->second)
                if (requested.contains(assignment.tagID) && covers(assignment.target.extent, subject.timestampSeconds))
                    matched.insert(assignment.tagID);
        const bool passes = combination == UserTagCombination::all ? matched == requested : !matched.empty();
        if (passes) eligible.insert(subject);
    }
    return eligible;
}

QFuture<ImageVectorSubjectSet> SearchState::visualSearchTagEligibility(TaskLauncher& work,
                                                                    UserTagController::StoreFactory makeStore,
                                                                    VisualTagCandidates candidates,
                                                                    std::string scopePath, std::set<Uuid> tagIDs,
                                                                    UserTagCombination combination) {
    if (!makeStore)
        return QtFuture::makeExceptionalFuture<ImageVectorSubjectSet>(std::make_exception_ptr(
            UserTagError(UserTagError::Kind::invalidSource, "Visual Search has no tag database to narrow by")));
    auto promise = std::make_shared<QPromise<ImageVectorSubjectSet>>();
    promise->start();
    QFuture<ImageVectorSubjectSet> future = promise->future();
    // The store is made and read off the main thread; a cancelled task leaves
    // the promise unfinished, and its end answers the future with nothing.
    work.launch("appstate.visual-tag-eligibility",
                [promise, makeStore = std::move(makeStore), candidates = std::move(candidates),
                 scopePath = std::move(scopePath), tagIDs = std::move(tagIDs), combination](std::stop_token stop) {
                    try {
                        const std::shared_ptr<UserTagStore> store = makeStore();
                        if (!store)
                            throw UserTagError(UserTagError::Kind::invalidSource,
                                               "the tag database could not be opened");
                        promise->addResult(
                            eligibleVisualCandidates(*store, candidates, scopePath, tagIDs, combination, stop));
                    } catch (...) {
                        promise->setException(std::current_exception());
                    }
                    promise->finish();
                });
    return future;
}

}  // namespace tovrin
