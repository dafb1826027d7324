#pragma once
// A transcript store filled at a library's size the fastest way: plain
// INSERTs of transcripts and their generated segments in one transaction (the
// full-text trigger keeps the index), then the kept lists built from the
// stored segments as the migration builds them for a stored library.
//
//   const auto times = writeScaleTranscriptRows(store, 5'000, 200, [&](std::int64_t file) {
//       return ScaleTranscriptFile{folder + "/talk" + std::to_string(file) + ".mov", folder};
//   });

#include "Tovrin/transcripts/detail/segment_rank_lists.h"
#include "Tovrin/transcripts/transcripts.h"
#include "bench/support/generated_sentences.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tovrin::bench {

struct ScaleTranscriptFile {
    std::string path;
    std::string directoryPath;
};

struct ScaleTranscriptTimes {
    double rowsSeconds = 0;   // the transcripts and segments written
    double listsSeconds = 0;  // the kept lists built
};

// files transcripts of segmentsPerFile segments (3 s each) with sentences from seed.
inline ScaleTranscriptTimes writeScaleTranscriptRows(TranscriptStore& store, std::int64_t files, int segmentsPerFile,
                                                     const std::function<ScaleTranscriptFile(std::int64_t file)>& fileOf,
                                                     unsigned seed = 11) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
    ScaleTranscriptTimes times;
    auto start = Clock::now();
    GeneratedSentences sentences(seed);
    store.writer()->write([&](Connection& c) {
        c.transaction([&] {
            Statement t = c.prepare(
                "INSERT INTO transcripts(file_path, directory_path, language, engine, duration_seconds, segment_count, "
                "media_mtime, sidecar_mtime, indexed_at) VALUES (?, ?, 'en-US', 'bench', ?, ?, 0, 0, '2024-01-01 00:00:00.000')");
            Statement s = c.prepare(
                "INSERT INTO segments(file_path, segment_index, start_seconds, end_seconds, text) VALUES (?, ?, ?, ?, ?)");
            for (std::int64_t file = 0; file < files; ++file) {
                const ScaleTranscriptFile named = fileOf(file);
                t.reset();
                t.bind(1, named.path).bind(2, named.directoryPath).bind(3, segmentsPerFile * 3.0).bind(4, segmentsPerFile);
                t.step();
                for (int i = 0; i < segmentsPerFile; ++i) {
                    s.reset();
                    s.bind(1, named.path).bind(2, i).bind(3, i * 3.0).bind(4, i * 3.0 + 3.0).bind(5, sentences.next());
                    s.step();
                }
            }
        });
    });
    times.rowsSeconds = seconds(start);
    start = Clock::now();
    store.writer()->write([](Connection& c) {
        c.transaction([&] { detail::rebuildRankLists(c, detail::RankListLimits{}); });
    });
    times.listsSeconds = seconds(start);
    return times;
}

}  // namespace tovrin::bench
