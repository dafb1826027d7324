#pragma once
// A transcript query answered with Moments for one folder, as a saved
// Moment Watch would answer it, without saving anything: the query and the
// folder become a transient watch named "Search" (half a second of context
// either side, no merge gap) evaluated in one page.
//
//   auto moments = UserTagQueryEvaluator::searchMoments("budget AND tag:client", "/media/Talks", transcripts,
//                                                       tags, enabledFolders, false, stop);  // throws
//
// Runs on the calling thread; searches share nothing but the stores.

#include "Tovrin/momentwatch/moment_match.h"

#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class TranscriptStore;
class UserTagStore;

namespace UserTagQueryEvaluator {

inline constexpr const char* kMomentSearchName = "Search";
inline constexpr double kMomentSearchContextSeconds = 0.5;

// Every Moment of the folder in the engine's order. Throws
// MomentWatchModelError emptyScopePath for a blank folder and emptyRule for
// a blank query, CancellationError when stop is already requested (before
// any store is read), and whatever the engine throws, unchanged: for
// example MomentWatchQueryError unavailable, MomentWatchQueryCompileError.
// followsTags: the transient rule follows its tags beyond the folder.
std::vector<MomentMatch> searchMoments(std::string_view query, std::string_view folderPath,
                                       std::shared_ptr<TranscriptStore> transcriptStore,
                                       std::shared_ptr<UserTagStore> tagStore,
                                       const std::set<std::string>& enabledDirectories, bool followsTags,
                                       const std::stop_token& stop = {});

}  // namespace UserTagQueryEvaluator
}  // namespace tovrin
