/*
 * Builds searchable transcript stores for benchmarks. Sentences from one seeded generator become
 * documents, which are indexed through the store's own indexTranscript and spread over the folders
 * in turn. The folder and file names are computed from numbers alone, so a benchmark can name a
 * folder to search without asking the corpus.
 */
#pragma once
// A transcript store in a temporary folder filled with generated transcripts
// (200 segments each unless asked otherwise, see generated_sentences.h),
// removed with it; generatedTranscriptCorpus makes one once per size and
// folder count and keeps it until exit.
//
//   auto& corpus = generatedTranscriptCorpus(100'000, 50);   // 500 transcripts over 50 folders
//   corpus.store->searchSegments("kalo", generatedFolderName(7), 50);

#include "Tovrin/transcripts/transcripts.h"
#include "bench/support/generated_sentences.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::bench {

inline constexpr int kGeneratedSegmentsPerFile = 200;

inline std::filesystem::path makeBenchTempFolder() {
    // mkdtemp overwrites the X's in place, so pattern holds the real folder name once the call
    // succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

inline std::string generatedFolderName(int folder) { return "/media/folder" + std::to_string(folder); }
// Files go round the folders: with 50 folders, file 57 is /media/folder7/talk57.mov.
inline std::string generatedFileName(int file, int folders) {
    return generatedFolderName(file % folders) + "/talk" + std::to_string(file) + ".mov";
}

inline TranscriptDocument generatedTranscript(GeneratedSentences& sentences, int segments = kGeneratedSegmentsPerFile) {
    TranscriptDocument document;
    document.engine = "bench";
    document.languageCode = "en-US";
    document.durationSeconds = segments * 3.0;
    // Segments lie end to end, 3 s each, so 200 of them fill the 600 s set above. Each one draws
    // on the shared generator, so the order of calls decides the text.
    for (int i = 0; i < segments; ++i) document.segments.push_back({i, i * 3.0, 3.0, std::nullopt, sentences.next()});
    return document;
}

struct GeneratedTranscriptCorpus {
    // Must stay declared before store, whose initializer builds the database path from it.
    std::filesystem::path folder = makeBenchTempFolder();
    std::shared_ptr<TranscriptStore> store = std::make_shared<TranscriptStore>(folder / "transcripts.sqlite");
    std::vector<std::string> folders;  // generatedFolderName of each folder, in order
    double indexSeconds = 0;
    ~GeneratedTranscriptCorpus() {
        // Lets go of the store before its database folder is deleted; the error code keeps
        // remove_all from throwing out of the destructor.
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Indexes segments / segmentsPerFile generated transcripts, their sentences from seed, over folders folders.
inline void indexGeneratedTranscripts(GeneratedTranscriptCorpus& corpus, std::int64_t segments, int folders,
                                      unsigned seed, int segmentsPerFile = kGeneratedSegmentsPerFile) {
    for (int f = 0; f < folders; ++f) corpus.folders.push_back(generatedFolderName(f));
    GeneratedSentences sentences(seed);
    const auto start = std::chrono::steady_clock::now();
    // Whole files only: 100,000 segments at 200 a file make 500 files, and a remainder is dropped.
    for (int file = 0; file < segments / segmentsPerFile; ++file) {
        const auto document = generatedTranscript(sentences, segmentsPerFile);
        corpus.store->indexTranscript(generatedFileName(file, folders), generatedFolderName(file % folders), document,
                                      SystemTime{}, SystemTime{}, document.effectiveCompletion());
    }
    // Covers generating the sentences as well as indexing them.
    corpus.indexSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline GeneratedTranscriptCorpus& generatedTranscriptCorpus(std::int64_t segments, int folders) {
    // Holding pointers keeps returned references valid as further sizes are added.
    static std::map<std::pair<std::int64_t, int>, std::unique_ptr<GeneratedTranscriptCorpus>> built;
    auto& slot = built[{segments, folders}];
    if (slot) return *slot;
    slot = std::make_unique<GeneratedTranscriptCorpus>();
    indexGeneratedTranscripts(*slot, segments, folders, 11);
    std::fprintf(stderr, "corpus of %lld segments in %d folders indexed in %.1f s (%.0f segments/s)\n",
                 (long long)segments, folders, slot->indexSeconds, double(segments) / slot->indexSeconds);
    return *slot;
}

}  // namespace tovrin::bench
