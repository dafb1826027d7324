#pragma once
// A transcript store in a temporary folder for the segment vector benchmarks:
// rows written with plain INSERTs in one transaction (files of one-word
// segments, file n in generatedFolderName(n % folders)), then a vector a
// segment stored through the repository in batches of 10k. Removed with it.
//
//   bench::SegmentVectorCorpus corpus;
//   corpus.flat = bench::randomVectors(count, 384, 7);
//   bench::insertSegments(corpus, count, 10, 100, [](std::int64_t row, int folder) {});
//   bench::storeSegmentVectors(corpus, 384);

#include "Tovrin/transcripts/transcripts.h"
#include "bench/support/generated_transcript_corpus.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tovrin::bench {

struct SegmentVectorCorpus {
    std::filesystem::path folder = makeBenchTempFolder();
    std::unique_ptr<TranscriptStore> store = std::make_unique<TranscriptStore>(folder / "transcripts.sqlite");
    std::vector<float> flat;         // row-major, one vector per segment, in rowid order
    std::vector<std::int64_t> ids;   // the segment rowid of each row

    ~SegmentVectorCorpus() {
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

inline std::vector<float> randomVectors(std::size_t count, int dimension, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal;
    std::vector<float> out(count * static_cast<std::size_t>(dimension));
    for (auto& x : out) x = normal(random);
    return out;
}

// count segments, segmentsPerFile a file; added(row, folder) follows each row's insert.
inline void insertSegments(SegmentVectorCorpus& corpus, std::int64_t count, int folders, int segmentsPerFile,
                           const std::function<void(std::int64_t row, int folder)>& added) {
    corpus.store->writer()->write([&](Connection& c) {
        c.transaction([&] {
            Statement t = c.prepare(
                "INSERT INTO transcripts(file_path, directory_path, language, engine, duration_seconds, segment_count, "
                "media_mtime, sidecar_mtime, indexed_at) VALUES (?, ?, 'en', 'bench', 600, ?, 0, 0, '2024-01-01 00:00:00.000')");
            Statement s = c.prepare(
                "INSERT INTO segments(file_path, segment_index, start_seconds, end_seconds, text) VALUES (?, ?, ?, ?, 'words')");
            for (std::int64_t row = 0; row < count; ++row) {
                const std::int64_t file = row / segmentsPerFile;
                const int f = static_cast<int>(file % folders);
                const std::string path = generatedFolderName(f) + "/clip" + std::to_string(file) + ".mov";
                if (row % segmentsPerFile == 0) {
                    t.reset();
                    t.bind(1, path).bind(2, generatedFolderName(f)).bind(3, segmentsPerFile);
                    t.step();
                }
                s.reset();
                s.bind(1, path).bind(2, row % segmentsPerFile).bind(3, 0.0).bind(4, 1.0);
                s.step();
                corpus.ids.push_back(c.lastInsertRowId());
                added(row, f);
            }
        });
    });
}

// Stores every row's vector under the model "bench", in rowid order or in the given order of rows.
inline void storeSegmentVectors(SegmentVectorCorpus& corpus, int dimension,
                                const std::vector<std::size_t>* order = nullptr) {
    const std::size_t rows = order ? order->size() : corpus.ids.size();
    const std::size_t batch = 10000;
    for (std::size_t first = 0; first < rows; first += batch) {
        std::vector<TranscriptVectorRepository::StoredEmbedding> embeddings;
        for (std::size_t i = first; i < std::min(rows, first + batch); ++i) {
            const std::size_t row = order ? (*order)[i] : i;
            const float* v = corpus.flat.data() + row * static_cast<std::size_t>(dimension);
            embeddings.push_back({corpus.ids[row], std::vector<float>(v, v + dimension)});
        }
        corpus.store->vectorRepository().storeEmbeddings(embeddings, "bench");
    }
}

}  // namespace tovrin::bench
