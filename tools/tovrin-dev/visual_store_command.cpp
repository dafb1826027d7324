// tovrin-dev visual store: the image embeddings database on a real file
// (--db FILE, else "image-embeddings.sqlite" in the support folder).
//
//   visual store open
//   visual store publish --subject JSON --vector FILE|JSON --recipe R --dimension N [--published-at ISO8601]
//   visual store remove-revision --asset A --revision R
//   visual store remove-directory ID
//   visual store remove-all
//   visual store prune --keep FILE --recipe R --dimension N
//   visual store list --recipe R --dimension N [--scope S]
//   visual store stored --asset A --revision R --candidate C --recipe R --dimension N
//   visual store counts
//   visual store checkpoint
//   visual store search --query JSON --recipe R --dimension N --candidates FILE [--exclude ASSET]
//                       --limit N --threshold X [--include-near-duplicates]
//
// Subjects are the store's JSON form; a vector is a JSON array of numbers,
// given in place or as a file holding one; FILE lists are JSON arrays.
#include "command_registry.h"

#include "Tovrin/visualsearch/visualsearch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tovrin::dev {
namespace {

// Without --db the command works on the default database, and that holds for remove-all and prune
// as much as for list. The caller owns the repository; commands that call a method directly on the
// result keep it open for that one statement.
std::unique_ptr<ImageVectorRepository> openVisualStore(Arguments& a) {
    auto path = a.value("db");
    return std::make_unique<ImageVectorRepository>(path ? std::filesystem::path(*path)
                                                        : ImageVectorRepository::defaultDatabasePath());
}

// Recipe and dimension together identify the space a vector belongs to, and both are required. The
// commands call this before openVisualStore, so a missing one fails before the database is opened.
EmbeddingSpaceIdentity spaceOf(Arguments& a) {
    return EmbeddingSpaceIdentity::make(a.required("recipe"), a.requiredInt("dimension"));
}

// A JSON text in place, or a file holding one.
Json inlineOrFileJson(const std::string& value) {
    // The first character that is not blank decides: " [0.6, 0.8]" is parsed in place, "vec.json"
    // is read as a file. A file whose own name starts with a bracket can be given as "./[a].json".
    // Blank text has no such character, so it is tested for npos before indexing and goes on to
    // the file reader.
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && (value[first] == '[' || value[first] == '{')) {
        try {
            return json::parse(value);
        } catch (const std::exception& e) {
            throw CommandError("not JSON: " + std::string(e.what()));
        }
    }
    return readJsonFile(value);
}

// Numbers are narrowed to float, and a numeric string such as "0.5" is refused. An empty array
// passes here as an empty vector; the length is not compared with --dimension in this function,
// but the caller hands both to NormalizedEmbedding::make.
std::vector<float> floatsOf(const Json& value) {
    if (!value.is_array()) throw CommandError("a vector must be an array of numbers");
    std::vector<float> out;
    for (const auto& x : value) {
        if (!x.is_number()) throw CommandError("a vector must be an array of numbers");
        out.push_back(x.get<float>());
    }
    return out;
}

// A subject listed twice collapses to one entry. An empty array is accepted and gives an empty
// set, which for prune means a keep list with nothing on it.
ImageVectorSubjectSet subjectsOf(const Json& list) {
    if (!list.is_array()) throw CommandError("a subject list must be a JSON array");
    ImageVectorSubjectSet subjects;
    for (const auto& item : list) subjects.insert(decodeImageVectorSubject(item));
    return subjects;
}

// Sorted, so the same store always prints the same list.
Json subjectsJson(const ImageVectorSubjectSet& subjects) {
    std::vector<ImageVectorSubject> sorted(subjects.begin(), subjects.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) {
        // Candidate is compared before revision, so asset a1 with candidate c1 and revision r2
        // comes before a1 with c2 and r1. Scope comes last and separates entries that agree in the
        // other three.
        return std::tie(x.assetID, x.candidateID, x.revisionID, x.scopeID) <
               std::tie(y.assetID, y.candidateID, y.revisionID, y.scopeID);
    });
    Json list = Json::array();
    for (const auto& s : sorted) list.push_back(encodeImageVectorSubject(s));
    return list;
}

// A repository without a state gives null, which callers print as it is, so a reader of the output
// has to allow for it before looking at space or generation.
Json repositoryStateJson(const std::optional<ImageVectorRepository::State>& state) {
    if (!state) return nullptr;
    return {{"space", encodeEmbeddingSpaceIdentity(state->space)}, {"generation", state->generation}};
}

TOVRIN_DEV_COMMAND("visual store open", "Open (migrating) the image embeddings database: visual store open [--db FILE]", {},
                   [](Arguments& a) {
                       // Opening is the real work of this command; what follows only reports on
                       // it. The store must stay open across the read and the printing, so it is
                       // held in a variable.
                       auto store = openVisualStore(a);
                       bool hasState = false;
                       store->writer()->read([&](Connection& c) {
                           Statement s = c.prepare("SELECT COUNT(*) FROM image_vector_state");
                           // COUNT(*) yields one row even for an empty table, so it is the number
                           // that tells whether a state exists, not the presence of a row. The
                           // step has to come first, as a column can only be read once a row is
                           // current.
                           hasState = s.step() && s.columnInt64(0) > 0;
                       });
                       printJson({{"appliedNow", store->appliedAtOpen()},
                                  {"applied", store->appliedMigrations()},
                                  {"hasState", hasState}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual store publish",
                   "Publish one vector: visual store publish --subject JSON --vector FILE|JSON --recipe R --dimension N"
                   " [--published-at ISO8601] [--db FILE]",
                   {}, [](Arguments& a) {
                       // Subject, space, vector and date are all read before the store is opened,
                       // so an argument that is refused leaves the database untouched.
                       const auto subject = decodeImageVectorSubject(inlineOrFileJson(a.required("subject")));
                       const auto space = spaceOf(a);
                       // The embedding carries the space made from the same --recipe and
                       // --dimension; visual store search builds its query the same way, so a
                       // vector is searched for with the values it was published under.
                       const auto embedding =
                           NormalizedEmbedding::make(floatsOf(inlineOrFileJson(a.required("vector"))), space, 0.001);
                       SystemTime publishedAt = std::chrono::system_clock::now();
                       // The current time is only the default; giving a date makes repeated runs
                       // store the same time. Text that does not parse is an error and does not
                       // fall back to now.
                       if (auto text = a.value("published-at")) {
                           auto parsed = json::parseISO8601(*text);
                           if (!parsed) throw CommandError("--published-at must be an ISO 8601 date-time");
                           publishedAt = *parsed;
                       }
                       auto store = openVisualStore(a);
                       store->publish(subject, embedding, publishedAt);
                       // The state is read after the write, so the generation shown is the one
                       // that holds once the vector is in.
                       printJson({{"published", encodeImageVectorSubject(subject)}, {"state", repositoryStateJson(store->state())}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual store remove-revision",
                   "Remove an asset revision's vectors: visual store remove-revision --asset A --revision R [--db FILE]",
                   {}, [](Arguments& a) {
                       const auto asset = a.required("asset");
                       const auto revision = a.required("revision");
                       // Nothing is returned, so the output below repeats the two identifiers that
                       // were asked for. It shows that the call finished, not how many vectors
                       // went.
                       openVisualStore(a)->removeRevision(asset, revision);
                       printJson({{"assetID", asset}, {"revisionID", revision}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual store remove-directory",
                   "Remove a folder's vectors (as folder or scope): visual store remove-directory ID [--db FILE]", {},
                   [](Arguments& a) {
                       // Checked before the store is opened and before the first positional is
                       // indexed, which would be out of range on an empty list.
                       if (a.positional().empty()) throw CommandError("missing directory identifier ID");
                       printJson({{"removed", openVisualStore(a)->removeDirectory(a.positional()[0])}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual store remove-all", "Empty the store: visual store remove-all [--db FILE]", {}, [](Arguments& a) {
    // Kept in a variable because the store is used twice: it is emptied, and its state is then
    // read through the same repository.
    auto store = openVisualStore(a);
    store->removeAll();
    printJson({{"state", repositoryStateJson(store->state())}});
    return 0;
});

TOVRIN_DEV_COMMAND("visual store prune",
                   "Remove every subject not kept: visual store prune --keep FILE --recipe R --dimension N [--db FILE]", {},
                   [](Arguments& a) {
                       // The keep list is read and decoded in full before the store is opened, so
                       // a missing or malformed file stops the command before anything is removed.
                       // A half-read list could otherwise drop subjects that were meant to stay.
                       const auto keep = subjectsOf(readJsonFile(a.required("keep")));
                       const auto space = spaceOf(a);
                       printJson({{"removed", openVisualStore(a)->prune(keep, space)}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual store list",
                   "List stored subjects: visual store list --recipe R --dimension N [--scope S] [--db FILE]", {},
                   [](Arguments& a) {
                       const auto space = spaceOf(a);
                       // Without --scope an empty optional is passed, not an empty string. The
                       // result is a set, so the order of the printed list comes from
                       // subjectsJson.
                       printJson(subjectsJson(openVisualStore(a)->publishedSubjects(space, a.value("scope"))));
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual store stored",
                   "Read a stored vector: visual store stored --asset A --revision R --candidate C --recipe R"
                   " --dimension N [--db FILE]",
                   {}, [](Arguments& a) {
                       const auto space = spaceOf(a);
                       auto stored = openVisualStore(a)->storedEmbedding(a.required("asset"), a.required("revision"),
                                                                   a.required("candidate"), space);
                       // Starts as null and is replaced only when a vector was found. A missing
                       // vector is an answer, not an error: the command still returns 0, so a
                       // script has to test for null.
                       Json values = nullptr;
                       if (stored) values = stored->values;
                       printJson({{"vector", values}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual store counts", "Vectors per folder: visual store counts [--db FILE]", {}, [](Arguments& a) {
    // Created as an object so that a store without vectors prints {} and not null.
    Json counts = Json::object();
    for (const auto& [directory, count] : openVisualStore(a)->vectorCountsByDirectory()) counts[directory] = count;
    printJson(counts);
    return 0;
});

TOVRIN_DEV_COMMAND("visual store checkpoint", "Truncate the write-ahead log: visual store checkpoint [--db FILE]", {},
                   [](Arguments& a) {
                       // The output is fixed text, printed only if checkpoint() returns; an
                       // exception from it leaves nothing on standard output.
                       openVisualStore(a)->checkpoint();
                       printJson({{"checkpointed", true}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual store search",
                   "Nearest stored pictures: visual store search --query JSON --recipe R --dimension N --candidates FILE"
                   " [--exclude ASSET] --limit N --threshold X [--include-near-duplicates] [--db FILE]",
                   {"include-near-duplicates"}, [](Arguments& a) {
                       // Everything is parsed before the store is opened, in the order the lines
                       // stand: with several options missing, the first one read here is the one
                       // reported.
                       const auto space = spaceOf(a);
                       const auto query = NormalizedEmbedding::make(floatsOf(inlineOrFileJson(a.required("query"))), space, 0.001);
                       const auto candidates = subjectsOf(readJsonFile(a.required("candidates")));
                       const auto limit = a.requiredInt("limit");
                       const auto threshold = a.optionalDouble("threshold");
                       // The threshold is read through the optional form and checked by hand, so
                       // that leaving it out is an error and no default distance is assumed.
                       if (!threshold) throw CommandError("missing --threshold");
                       // Without --exclude no asset is left out. Near duplicates are included only
                       // when the flag is given.
                       auto outcome = openVisualStore(a)->search(query, candidates, a.value("exclude"), limit, *threshold,
                                                           a.has("include-near-duplicates"));
                       // Matches stay in the order the search returned them. Each one prints its
                       // whole vector, so the output grows quickly: ten matches of 512 values make
                       // 5120 numbers.
                       Json matches = Json::array();
                       for (const auto& m : outcome.matches)
                           matches.push_back({{"subject", encodeImageVectorSubject(m.subject)},
                                              {"distance", m.distance},
                                              {"vector", m.vector}});
                       printJson({{"matches", matches}, {"metrics", encodeImageVectorSearchMetrics(outcome.metrics)}});
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
