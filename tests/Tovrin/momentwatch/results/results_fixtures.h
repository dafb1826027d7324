/*
 * Builds in-memory Moments, their evidence and a watch's live state, so that a results test can
 * state its data in a line or two. The builders nest: moment fills its evidence through
 * segmentEvidence, observed and tagged take a Moment by value and hand back the changed one, and
 * liveState sets a list of Moments beside the definition from resultsDefinition. No state is
 * shared between calls, and idsOf turns a list into IDs for comparing order.
 */
#pragma once
// Small Moments and live states for the results tests: a Moment of a file
// with its segment evidence, dates and tags; a watch's live state over them.
#include "Tovrin/momentwatch/results/momentwatch_results.h"

#include <QLocale>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::test::results {

// The file manager's order in a pinned locale.
inline FileNameCollator pinnedNames() { return FileNameCollator(QLocale(QLocale::English, QLocale::UnitedStates)); }

inline MomentEvidence segmentEvidence(const std::string& path, std::int64_t index, double start, double end,
                                      std::string summary = "words") {
    MomentEvidence e;
    e.mediaPath = path;
    // The folder is the text before the last slash: "/m/a.mov" gives "/m". A bare "a.mov" has no
    // slash, so rfind gives npos and the whole name is kept.
    e.directoryPath = path.substr(0, path.rfind('/'));
    e.segmentIndex = index;
    e.interval = MomentInterval(start, end);
    e.summary = std::move(summary);
    return e;
}

// A Moment of path with one segment evidence per index (the Moment's range each).
inline MomentMatch moment(const std::string& path, double start, double end, std::vector<std::int64_t> segments = {0}) {
    MomentMatch m;
    m.mediaPath = path;
    m.directoryPath = path.substr(0, path.rfind('/'));
    m.interval = MomentInterval(start, end);
    // {2, 5} makes two evidence items with the same range; an empty list leaves the Moment without
    // evidence.
    for (std::int64_t index : segments) m.evidence.push_back(segmentEvidence(path, index, start, end));
    return m;
}

inline MomentMatch observed(MomentMatch m, std::int64_t seconds) {
    m.firstObservedAt = SystemTime(std::chrono::seconds(seconds));
    return m;
}

inline MomentMatch tagged(MomentMatch m, std::vector<std::string> tags, bool hasTranscript = true,
                          std::string snippet = {}) {
    UserTagMatchPresentation p;
    p.tags = std::move(tags);
    p.hasTranscript = hasTranscript;
    p.snippet = std::move(snippet);
    m.tagPresentation = std::move(p);
    return m;
}

// The default ID and both times are fixed, so two calls with equal arguments describe the same
// watch. The ID text is parsed without a check and must stay a well-formed UUID.
inline MomentWatchDefinition resultsDefinition(const std::string& query = "budget", std::size_t scopes = 2,
                                               const std::string& name = "Interviews",
                                               Uuid id = *Uuid::parse("11111111-2222-3333-4444-555555555555")) {
    std::vector<MomentWatchScope> list;
    // Two scopes give /m/scope0 and /m/scope1; zero gives an empty list.
    for (std::size_t i = 0; i < scopes; ++i) list.emplace_back("/m/scope" + std::to_string(i));
    return MomentWatchDefinition(id, name, std::move(list),
                                 TranscriptMomentRule(2, 1, query), MomentResultPolicy(0, 0, 0),
                                 SystemTime(std::chrono::seconds(10)), SystemTime(std::chrono::seconds(20)));
}

// The summary 3, 2, 1 is a default and is not counted from matches, so a test that compares the
// two must pass its own.
inline MomentWatchLiveState liveState(std::vector<MomentMatch> matches,
                                      MomentWatchFreshness freshness = MomentWatchFreshness::current(),
                                      MomentWatchCoverage coverage = MomentWatchCoverage::available(),
                                      std::optional<MomentWatchExactSummary> summary = MomentWatchExactSummary{3, 2, 1},
                                      const std::string& query = "budget") {
    MomentWatchLiveState state(resultsDefinition(query));
    state.matches = std::move(matches);
    state.freshness = std::move(freshness);
    state.coverage = coverage;
    state.summary = summary;
    state.evaluatedRevision = 1;
    return state;
}

// Keeps the order and any repeats of the input.
inline std::vector<MomentMatchID> idsOf(const std::vector<MomentMatch>& matches) {
    std::vector<MomentMatchID> out;
    for (const MomentMatch& m : matches) out.push_back(m.id());
    return out;
}

}  // namespace tovrin::test::results
