// tovrin-dev transcripts: open the transcript database (migrating it) and
// work its segment vector repository.

#include "command_registry.h"

#include "Tovrin/transcripts/transcripts.h"

#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace tovrin::dev {
namespace {

template <typename Body>
auto guarded(Body&& body) {
    try {
        return body();
    } catch (const DatabaseError& e) {
        throw CommandError(std::string(e.what()) + " (code " + std::to_string(e.code()) + ", extended code " +
                           std::to_string(e.extendedCode()) + ")");
    }
}

std::unique_ptr<TranscriptStore> openStore(Arguments& a, const Migrator& migrator) {
    return guarded([&] {
        auto path = a.value("db");
        std::filesystem::path file = path ? std::filesystem::path(*path) : TranscriptStore::defaultDatabasePath();
        return std::make_unique<TranscriptStore>(file, migrator);
    });
}

std::unique_ptr<TranscriptStore> openStore(Arguments& a) { return openStore(a, TranscriptStore::migrator()); }

Json readStdinJson() {
    std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    try {
        return json::parse(text);
    } catch (const std::exception& e) {
        throw CommandError(std::string("standard input is not JSON: ") + e.what());
    }
}

std::vector<float> floatsOf(const Json& value, const std::string& what) {
    if (!value.is_array()) throw CommandError(what + " must be an array of numbers");
    std::vector<float> out;
    for (const auto& x : value) {
        if (!x.is_number()) throw CommandError(what + " must be an array of numbers");
        out.push_back(x.get<float>());
    }
    return out;
}

Json stateJson(const std::optional<TranscriptVectorRepository::State>& state) {
    if (!state) return nullptr;
    return {{"recipe_identifier", state->recipeIdentifier}, {"dimension", state->dimension}, {"generation", state->generation}};
}

std::vector<std::int64_t> segmentIDs(Arguments& a) {
    std::vector<std::int64_t> ids;
    for (const auto& text : a.values("segment")) {
        try {
            std::size_t used = 0;
            ids.push_back(std::stoll(text, &used));
            if (used != text.size()) throw std::invalid_argument(text);
        } catch (const std::exception&) {
            throw CommandError("--segment needs an integer, not " + text);
        }
    }
    if (ids.empty()) throw CommandError("give at least one --segment ID");
    return ids;
}

TOVRIN_DEV_COMMAND("transcripts open",
                   "Open (and migrate) the transcript database: [--db PATH] [--through MIGRATION]", {}, [](Arguments& a) {
                       Migrator migrator = TranscriptStore::migrator();
                       if (auto through = a.value("through")) {
                           try {
                               migrator = TranscriptStore::migrator(*through);
                           } catch (const std::invalid_argument& e) {
                               throw CommandError(e.what());
                           }
                       }
                       auto store = openStore(a, migrator);
                       printJson({{"path", a.value("db").value_or(TranscriptStore::defaultDatabasePath().string())},
                                  {"applied", store->appliedMigrations()},
                                  {"appliedNow", store->migrationsAppliedAtOpen()}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcripts vectors store",
                   "Store the batch on standard input ([{\"segmentID\":N,\"vector\":[...]}]): --recipe R [--db PATH]", {},
                   [](Arguments& a) {
                       const std::string recipe = a.required("recipe");
                       Json batch = readStdinJson();
                       if (!batch.is_array()) throw CommandError("the batch must be a JSON array");
                       std::vector<TranscriptVectorRepository::StoredEmbedding> embeddings;
                       for (const auto& item : batch) {
                           if (!item.is_object() || !item.contains("segmentID") || !item["segmentID"].is_number_integer())
                               throw CommandError("each embedding needs an integer segmentID and a vector");
                           embeddings.push_back({item["segmentID"].get<std::int64_t>(),
                                                 floatsOf(item.value("vector", Json::array()), "vector")});
                       }
                       auto store = openStore(a);
                       guarded([&] { store->vectorRepository().storeEmbeddings(embeddings, recipe); });
                       printJson({{"stored", embeddings.size()}, {"state", stateJson(store->vectorRepository().state())}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcripts vectors nearest",
                   "Nearest segments to the vector on standard input: --recipe R [--folder F] --limit N --min-similarity M",
                   {}, [](Arguments& a) {
                       const std::string recipe = a.required("recipe");
                       const std::int64_t limit = a.requiredInt("limit");
                       if (limit >= (std::int64_t{1} << 62)) throw CommandError("--limit is too large");
                       const double minimum = a.optionalDouble("min-similarity").value_or(0.5);
                       Json input = readStdinJson();
                       auto query = floatsOf(input.is_object() ? input.value("vector", Json()) : input, "the query vector");
                       auto store = openStore(a);
                       auto rows = guarded([&] {
                           return store->vectorRepository().nearestSegments(query, recipe, a.value("folder"), limit, minimum);
                       });
                       Json out = Json::array();
                       for (const auto& r : rows)
                           out.push_back({{"filePath", r.filePath}, {"directoryPath", r.directoryPath}, {"language", r.language},
                                          {"fileDurationSeconds", r.fileDurationSeconds}, {"segmentIndex", r.segmentIndex},
                                          {"startSeconds", r.startSeconds}, {"endSeconds", r.endSeconds},
                                          {"snippet", r.snippet}, {"text", r.text}, {"rank", r.rank}});
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcripts vectors state", "The current embedding space, or null: [--db PATH]", {}, [](Arguments& a) {
    auto store = openStore(a);
    printJson(stateJson(guarded([&] { return store->vectorRepository().state(); })));
    return 0;
});

TOVRIN_DEV_COMMAND("transcripts vectors count", "Stored vectors under --recipe R", {}, [](Arguments& a) {
    const std::string recipe = a.required("recipe");
    auto store = openStore(a);
    printJson({{"storedVectorCount", guarded([&] { return store->vectorRepository().storedVectorCount(recipe); })}});
    return 0;
});

TOVRIN_DEV_COMMAND("transcripts vectors pending",
                   "Pending segments under --recipe R: their count and the first [--limit N] [--file PATH]", {},
                   [](Arguments& a) {
                       const std::string recipe = a.required("recipe");
                       const std::int64_t limit = a.optionalInt("limit").value_or(100);
                       auto store = openStore(a);
                       auto& vectors = store->vectorRepository();
                       Json segments = Json::array();
                       for (const auto& s : guarded([&] { return vectors.pendingSegments(recipe, limit, a.value("file")); }))
                           segments.push_back({{"segmentID", s.segmentID}, {"text", s.text}, {"filePath", s.filePath},
                                               {"directoryPath", s.directoryPath}, {"segmentIndex", s.segmentIndex}});
                       printJson({{"pendingSegmentCount", guarded([&] { return vectors.pendingSegmentCount(recipe); })},
                                  {"segments", segments}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcripts vectors candidates", "Files with pending segments under --recipe R", {}, [](Arguments& a) {
    const std::string recipe = a.required("recipe");
    auto store = openStore(a);
    Json out = Json::array();
    for (const auto& c : guarded([&] { return store->vectorRepository().embeddingFileCandidates(recipe); }))
        out.push_back({{"filePath", c.filePath}, {"directoryPath", c.directoryPath},
                       {"assetID", c.assetID ? Json(*c.assetID) : Json(nullptr)}, {"segmentCount", c.segmentCount}});
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("transcripts vectors skip", "Mark segments skipped: --recipe R --segment ID ...", {}, [](Arguments& a) {
    const std::string recipe = a.required("recipe");
    auto ids = segmentIDs(a);
    auto store = openStore(a);
    guarded([&] {
        store->writer()->write([&](Connection& c) {
            c.transaction([&] { TranscriptVectorRepository::markSkipped(c, ids, recipe); });
        });
    });
    printJson({{"skipped", ids}});
    return 0;
});

TOVRIN_DEV_COMMAND("transcripts vectors discard", "Make segments pending again: --recipe R --segment ID ...", {}, [](Arguments& a) {
    const std::string recipe = a.required("recipe");
    auto ids = segmentIDs(a);
    auto store = openStore(a);
    guarded([&] {
        store->writer()->write([&](Connection& c) {
            c.transaction([&] { TranscriptVectorRepository::discardEmbeddings(c, ids, recipe); });
        });
    });
    printJson({{"discarded", ids}});
    return 0;
});

TOVRIN_DEV_COMMAND("transcripts vectors reset", "Remove every vector, row record and skip", {}, [](Arguments& a) {
    auto store = openStore(a);
    guarded([&] { store->vectorRepository().resetVectors(); });
    printJson({{"state", nullptr}});
    return 0;
});

TOVRIN_DEV_COMMAND("transcripts vectors refile", "File the vectors of --file PATH under its transcript's folder", {},
                   [](Arguments& a) {
                       const std::string file = a.required("file");
                       auto store = openStore(a);
                       guarded([&] {
                           store->writer()->write([&](Connection& c) {
                               c.transaction([&] { TranscriptVectorRepository::refileVectors(c, file); });
                           });
                       });
                       printJson({{"refiled", file}});
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
