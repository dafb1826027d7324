#pragma once
// The Moment Watch benchmarks' full-text corpus: generated transcripts of 100
// segments over 100 folders (one seed for every benchmark that compares with
// another), made once per size and removed at exit, and a watch over folders.
//
//   auto& corpus = bench::fullTextWatchCorpus(100'000);   // 1,000 transcripts
//   const auto watch = bench::watchOver(corpus.folders, bench::generatedWord(300));

#include "Tovrin/momentwatch/moment_watch_definition.h"
#include "Tovrin/transcripts/transcripts.h"
#include "bench/support/generated_transcript_corpus.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovrin::bench {

inline constexpr int kFullTextSegmentsPerTranscript = 100;
inline constexpr int kFullTextFolders = 100;

// Corpus is GeneratedTranscriptCorpus or a type made from it with what a benchmark keeps beside it.
template <typename Corpus = GeneratedTranscriptCorpus>
Corpus& fullTextWatchCorpus(std::int64_t segments) {
    static std::map<std::int64_t, std::unique_ptr<Corpus>> built;
    auto& slot = built[segments];
    if (slot) return *slot;
    slot = std::make_unique<Corpus>();
    indexGeneratedTranscripts(*slot, segments, kFullTextFolders, 23, kFullTextSegmentsPerTranscript);
    return *slot;
}

inline MomentWatchDefinition watchOver(const std::vector<std::string>& folders, const std::string& query,
                                       const std::string& name = "Bench") {
    std::vector<MomentWatchScope> scopes;
    for (const auto& folder : folders) scopes.emplace_back(folder);
    const auto now = std::chrono::system_clock::now();
    return MomentWatchDefinition(Uuid::random(), name, std::move(scopes), TranscriptMomentRule(2, 1, query),
                                 MomentResultPolicy(2, 3, 1), now, now);
}

}  // namespace tovrin::bench
