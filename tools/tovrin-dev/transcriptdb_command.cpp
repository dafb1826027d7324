// tovrin-dev transcripts: open the transcript database (migrating it) and
// work its segment vector repository; the transcript index itself (index,
// delete, move, look up, search, Moment Watch queries, output rules,
// exclusions, settled outcomes, statistics, forgetting a folder, vacuum).
// Every command takes --db PATH (the support folder's file otherwise).

#include "command_registry.h"
#include "transcript_status_name.h"

#include "Tovrin/library/library.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/visualsearch/visualsearch.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"
#include "optional_json.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <string>

namespace tovrin::dev {
namespace {

// Runs body and turns DatabaseError and std::invalid_argument into CommandError, the same error
// the commands raise for bad arguments. Other exceptions pass through unchanged. The plain auto
// return type hands back a value and not a reference, so callers can loop directly over the
// result: the temporary lives until the range-for ends. A body that returns nothing also works,
// because auto then deduces void.
template <typename Body>
auto guarded(Body&& body) {
    try {
        return body();
    } catch (const DatabaseError& e) {
        // Both codes go into the text because the DatabaseError itself is gone once the
        // CommandError replaces it.
        throw CommandError(std::string(e.what()) + " (code " + std::to_string(e.code()) + ", extended code " +
                           std::to_string(e.extendedCode()) + ")");
    } catch (const std::invalid_argument& e) {
        throw CommandError(e.what());
    }
}

// Opens the file named by --db, or the default database path when the option is absent, and gives
// the caller sole ownership. Opening can migrate the file, so a command that checks its arguments
// before this call leaves the database alone when they are wrong. References taken from the store,
// such as its vector repository, must not outlive the returned pointer.
std::unique_ptr<TranscriptStore> openTranscriptStore(Arguments& a, const Migrator& migrator) {
    return guarded([&] {
        auto path = a.value("db");
        std::filesystem::path file = path ? std::filesystem::path(*path) : TranscriptStore::defaultDatabasePath();
        return std::make_unique<TranscriptStore>(file, migrator);
    });
}

// The form for normal use, with the migrator that has no stopping point. Only "transcripts open"
// calls the other overload with a migrator of its own.
std::unique_ptr<TranscriptStore> openTranscriptStore(Arguments& a) { return openTranscriptStore(a, TranscriptStore::migrator()); }

Json readStdinJson() {
    // The braces matter: with parentheses this line would declare a function instead of a string.
    // The stream buffer iterators copy the input byte for byte up to its end, white space
    // included.
    std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    try {
        return json::parse(text);
    } catch (const std::exception& e) {
        // Empty input ends up here as well, since an empty text is not a JSON value.
        throw CommandError(std::string("standard input is not JSON: ") + e.what());
    }
}

// Converts a JSON array to floats and names the offending input through what, so the caller
// decides how the message reads. An empty array passes and gives an empty vector; checking the
// length against the embedding space is not done here.
std::vector<float> floatsOf(const Json& value, const std::string& what) {
    if (!value.is_array()) throw CommandError(what + " must be an array of numbers");
    std::vector<float> out;
    for (const auto& x : value) {
        // JSON integers count as numbers, so [1, 0.5] is accepted. A string, a null or a nested
        // array stops the whole conversion and nothing partial is returned.
        if (!x.is_number()) throw CommandError(what + " must be an array of numbers");
        // JSON fractions are held as double, so this step rounds them to the nearest float.
        out.push_back(x.get<float>());
    }
    return out;
}

// An absent state becomes JSON null, which is how the output tells "no embedding space yet" from a
// space with values. The keys here are in snake case, unlike the camel case of the other rows.
Json stateJson(const std::optional<TranscriptVectorRepository::State>& state) {
    if (!state) return nullptr;
    return {{"recipe_identifier", state->recipeIdentifier}, {"dimension", state->dimension}, {"generation", state->generation}};
}

// Reads each --segment option as a 64-bit integer and keeps the order given, duplicates included.
// One bad value rejects the whole list, and an empty list is an error too, so callers get at least
// one ID.
std::vector<std::int64_t> segmentIDs(Arguments& a) {
    std::vector<std::int64_t> ids;
    for (const auto& text : a.values("segment")) {
        try {
            std::size_t used = 0;
            ids.push_back(std::stoll(text, &used));
            // stoll stops at the first character that is not a digit, so "12abc" gives 12 with
            // used at 2 while the size is 6. Comparing the two rejects such text. The ID already
            // pushed does no harm, because the throw abandons the list.
            if (used != text.size()) throw std::invalid_argument(text);
        } catch (const std::exception&) {
            // Covers three cases with one message: text without a number, a number too large for
            // 64 bits, and the trailing characters found above.
            throw CommandError("--segment needs an integer, not " + text);
        }
    }
    if (ids.empty()) throw CommandError("give at least one --segment ID");
    return ids;
}

// Like the commands after it, this registers a name, a help text and a lambda that returns 0 on
// success and reports failure by throwing CommandError. It differs in that --through can pick a
// migrator that stops at a named migration, so the file may be left at an earlier schema than the
// other commands would bring it to.
TOVRIN_DEV_COMMAND("transcripts open",
                   "Open (and migrate) the transcript database: [--db PATH] [--through MIGRATION]", {}, [](Arguments& a) {
                       Migrator migrator = TranscriptStore::migrator();
                       if (auto through = a.value("through")) {
                           // This lookup runs before the guarded open, so an unknown migration
                           // name has to be converted to CommandError here. The database has not
                           // been touched at that point.
                           try {
                               migrator = TranscriptStore::migrator(*through);
                           } catch (const std::invalid_argument& e) {
                               throw CommandError(e.what());
                           }
                       }
                       auto store = openTranscriptStore(a, migrator);
                       // Prints the path that was opened, then two lists: the migrations the
                       // database has, and those this open added.
                       printJson({{"path", a.value("db").value_or(TranscriptStore::defaultDatabasePath().string())},
                                  {"applied", store->appliedMigrations()},
                                  {"appliedNow", store->migrationsAppliedAtOpen()}});
                       return 0;
                   });

// Reads and checks the entire batch before the database is opened, so one malformed item means
// that nothing is stored. The repository then gets all embeddings in a single call with the recipe
// they belong to.
TOVRIN_DEV_COMMAND("transcripts vectors store",
                   "Store the batch on standard input ([{\"segmentID\":N,\"vector\":[...]}]): --recipe R [--db PATH]", {},
                   [](Arguments& a) {
                       const std::string recipe = a.required("recipe");
                       Json batch = readStdinJson();
                       if (!batch.is_array()) throw CommandError("the batch must be a JSON array");
                       std::vector<TranscriptVectorRepository::StoredEmbedding> embeddings;
                       for (const auto& item : batch) {
                           // The order of these tests is a must: item is const, and on a const
                           // JSON object the [] operator may only be used with a key that exists.
                           // The contains test therefore has to come before the lookup.
                           if (!item.is_object() || !item.contains("segmentID") || !item["segmentID"].is_number_integer())
                               throw CommandError("each embedding needs an integer segmentID and a vector");
                           embeddings.push_back({item["segmentID"].get<std::int64_t>(),
                                                 floatsOf(item.value("vector", Json::array()), "vector")});
                       }
                       auto store = openTranscriptStore(a);
                       guarded([&] { store->vectorRepository().storeEmbeddings(embeddings, recipe); });
                       printJson({{"stored", embeddings.size()}, {"state", stateJson(store->vectorRepository().state())}});
                       return 0;
                   });

// Takes a query vector and a recipe, and returns the matching rows in the order the repository
// gives them. The query has to come from the same recipe as the stored vectors for the
// similarities to mean anything.
TOVRIN_DEV_COMMAND("transcripts vectors nearest",
                   "Nearest segments to the vector on standard input: --recipe R [--folder F] --limit N --min-similarity M",
                   {}, [](Arguments& a) {
                       const std::string recipe = a.required("recipe");
                       const std::int64_t limit = a.requiredInt("limit");
                       // Caps the limit just below 2 to the power 62, so 4611686018427387903 is
                       // the largest value let through.
                       if (limit >= (std::int64_t{1} << 62)) throw CommandError("--limit is too large");
                       // Without --min-similarity the threshold is 0.5, so a query can print an
                       // empty array even though vectors are stored. Pass a lower value to see
                       // weaker matches.
                       const double minimum = a.optionalDouble("min-similarity").value_or(0.5);
                       Json input = readStdinJson();
                       // Accepts either a bare array or an object with a "vector" key, so [0.1,
                       // 0.2] and {"vector": [0.1, 0.2]} give the same query. An object without
                       // that key yields null, which floatsOf rejects with its message about the
                       // query vector.
                       auto query = floatsOf(input.is_object() ? input.value("vector", Json()) : input, "the query vector");
                       auto store = openTranscriptStore(a);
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
    auto store = openTranscriptStore(a);
    printJson(stateJson(guarded([&] { return store->vectorRepository().state(); })));
    return 0;
});

// The count is for one recipe only, so vectors stored under another recipe do not show up in it.
TOVRIN_DEV_COMMAND("transcripts vectors count", "Stored vectors under --recipe R", {}, [](Arguments& a) {
    const std::string recipe = a.required("recipe");
    auto store = openTranscriptStore(a);
    printJson({{"storedVectorCount", guarded([&] { return store->vectorRepository().storedVectorCount(recipe); })}});
    return 0;
});

// Prints a count and a sample of the pending segments. The two can differ: --limit and --file
// narrow only the list, while the count takes nothing but the recipe. With 250 pending segments
// and no options, the count says 250 and the list holds at most 100.
TOVRIN_DEV_COMMAND("transcripts vectors pending",
                   "Pending segments under --recipe R: their count and the first [--limit N] [--file PATH]", {},
                   [](Arguments& a) {
                       const std::string recipe = a.required("recipe");
                       const std::int64_t limit = a.optionalInt("limit").value_or(100);
                       auto store = openTranscriptStore(a);
                       // The reference belongs to the store, which stays open until the lambda
                       // returns, so both calls below can share it.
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
    auto store = openTranscriptStore(a);
    Json out = Json::array();
    for (const auto& c : guarded([&] { return store->vectorRepository().embeddingFileCandidates(recipe); }))
        out.push_back({{"filePath", c.filePath}, {"directoryPath", c.directoryPath},
                       {"assetID", c.assetID ? Json(*c.assetID) : Json(nullptr)}, {"segmentCount", c.segmentCount}});
    printJson(out);
    return 0;
});

// Marks the given segments under one recipe. The IDs are parsed before the store is opened, so a
// typing error in one of them changes nothing.
TOVRIN_DEV_COMMAND("transcripts vectors skip", "Mark segments skipped: --recipe R --segment ID ...", {}, [](Arguments& a) {
    const std::string recipe = a.required("recipe");
    auto ids = segmentIDs(a);
    auto store = openTranscriptStore(a);
    guarded([&] {
        // markSkipped is static and works on a connection handed to it, so the command has to
        // supply both the writer connection and the transaction. One transaction spans the whole
        // ID list. The guarded call sits outermost, so a database error first leaves the
        // transaction and the write, and is only then turned into CommandError.
        store->writer()->write([&](Connection& c) {
            c.transaction([&] { TranscriptVectorRepository::markSkipped(c, ids, recipe); });
        });
    });
    // Echoes the IDs that were asked for, not the rows that changed.
    printJson({{"skipped", ids}});
    return 0;
});

// The counterpart of the skip command, with the same shape: IDs first, then one transaction on the
// writer connection. The recipe must be the one the segments were stored or skipped under, as the
// change is made for that recipe.
TOVRIN_DEV_COMMAND("transcripts vectors discard", "Make segments pending again: --recipe R --segment ID ...", {}, [](Arguments& a) {
    const std::string recipe = a.required("recipe");
    auto ids = segmentIDs(a);
    auto store = openTranscriptStore(a);
    guarded([&] {
        store->writer()->write([&](Connection& c) {
            c.transaction([&] { TranscriptVectorRepository::discardEmbeddings(c, ids, recipe); });
        });
    });
    printJson({{"discarded", ids}});
    return 0;
});

// Takes no recipe and so is not limited to one. It asks for no confirmation, and --db is the only
// thing that decides which database loses its vectors.
TOVRIN_DEV_COMMAND("transcripts vectors reset", "Remove every vector, row record and skip", {}, [](Arguments& a) {
    auto store = openTranscriptStore(a);
    guarded([&] { store->vectorRepository().resetVectors(); });
    // The null is written directly and not read back from the repository; "transcripts vectors
    // state" shows the stored state.
    printJson({{"state", nullptr}});
    return 0;
});

// Only the file path is passed on. The folder is not an option here, because it comes from the
// transcript's own row, which must therefore hold the right folder before this runs.
TOVRIN_DEV_COMMAND("transcripts vectors refile", "File the vectors of --file PATH under its transcript's folder", {},
                   [](Arguments& a) {
                       const std::string file = a.required("file");
                       auto store = openTranscriptStore(a);
                       guarded([&] {
                           store->writer()->write([&](Connection& c) {
                               c.transaction([&] { TranscriptVectorRepository::refileVectors(c, file); });
                           });
                       });
                       printJson({{"refiled", file}});
                       return 0;
                   });

// --- The transcript index ---

std::string onePositional(const Arguments& a, const char* what) {
    if (a.positional().size() != 1) throw CommandError(std::string("expected exactly one ") + what);
    return a.positional().front();
}

// Returns the arguments in the order typed. Callers unpack them as old path, then new path.
std::pair<std::string, std::string> twoPositionals(const Arguments& a, const char* what) {
    if (a.positional().size() != 2) throw CommandError(std::string("expected ") + what);
    return {a.positional()[0], a.positional()[1]};
}


// Writes two lower-case digits for each byte, high half first: the byte 167 is 10 * 16 + 7 and
// becomes "a7". Reading the result with bytesOfHex gives the same bytes back.
std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The inverse of hexOf, which also accepts upper-case digits. "A7" gives 10 * 16 + 7 = 167.
// Spaces, separators and a leading "0x" are refused, and an empty text gives no bytes.
std::vector<std::uint8_t> bytesOfHex(const std::string& hex) {
    auto nibble = [&](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        throw CommandError("a bookmark is hexadecimal bytes, not \"" + hex + "\"");
    };
    // This has to run before the loop, which reads two characters at a time. With an odd length,
    // the last hex[i + 1] would not be a digit of the text.
    if (hex.size() % 2) throw CommandError("a bookmark is hexadecimal bytes, not \"" + hex + "\"");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) bytes.push_back(std::uint8_t(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    return bytes;
}

// Keeps "no bookmark given" apart from a given one: without the option the result is nullopt,
// which the exclusion commands pass on as having no bookmark.
std::optional<TranscriptStore::Bookmark> bookmarkOption(const Arguments& a) {
    if (auto hex = a.value("bookmark")) return bytesOfHex(*hex);
    return std::nullopt;
}

std::string isoDate(SystemTime time) { return formatDatetimeText(time); }

// Builds a clock time from seconds since 1970, the unit of --media-mtime. Fractions survive as far
// as the clock's tick allows, and the cast drops what is finer. unixSecondsOf goes the other way
// for printing.
SystemTime unixDate(double seconds) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(seconds)));
}

double unixSecondsOf(SystemTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

// The content modification time, nanoseconds kept; CommandError when it cannot be read.
SystemTime modificationTime(const std::string& path) {
    // stat follows symbolic links, so a linked media file gives the date of its target. A missing
    // file and a folder without access both fail here, with the system's reason in the message.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw CommandError("cannot read the dates of " + path + ": " + std::strerror(errno));
    using namespace std::chrono;
    // Whole seconds and the nanosecond part are added as durations before the cast, so the
    // fraction is not lost to a conversion through double.
    return SystemTime(duration_cast<SystemTime::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

// An absent --limit stays absent, so the store applies its own behaviour. This differs from the
// pending vectors command, which fills in 100.
std::optional<std::int64_t> limitOption(const Arguments& a) { return a.optionalInt("limit"); }

Json summaryJson(const TranscriptSummary& s) { return transcriptSummaryJson(s); }

Json searchRowJson(const TranscriptSegmentSearchRow& r) {
    return {{"filePath", r.filePath}, {"directoryPath", r.directoryPath}, {"language", r.language},
            {"fileDurationSeconds", r.fileDurationSeconds}, {"segmentIndex", r.segmentIndex},
            {"startSeconds", r.startSeconds}, {"endSeconds", r.endSeconds}, {"snippet", r.snippet},
            {"text", r.text}, {"rank", r.rank}};
}

// The text goes to the store as typed, in FTS5 query syntax. Nothing is quoted or checked here, so
// an expression with several words must reach the program as one argument.
std::string expressionArgument(const Arguments& a) { return onePositional(a, "FTS5 match EXPRESSION"); }

// --scope can be given several times. Without it the list is empty, and what that means for a
// query is decided by the store.
std::vector<std::string> scopesOf(const Arguments& a) { return a.values("scope"); }

// Collects all that the index needs from disk before it opens the database: the sidecar's content,
// the date of the media file and the date of the sidecar. If any of them cannot be read, the index
// is left as it was. The printed row is read back from the store, so it shows what was saved and
// not what was passed in.
TOVRIN_DEV_COMMAND("transcript index",
                   "Index the sidecar of MEDIA with its file dates and effective completion: MEDIA [--folder F]", {},
                   [](Arguments& a) {
                       const std::string media = onePositional(a, "MEDIA path");
                       auto loaded = TranscriptSidecar::load(media);
                       if (!loaded) throw CommandError(loaded.failure().description());
                       // A reference into loaded, which therefore has to stay alive until the
                       // indexing call is done.
                       const auto& document = loaded.value();
                       const SystemTime mediaDate = modificationTime(media);
                       auto sidecarDate = TranscriptSidecar::modificationDate(media);
                       if (!sidecarDate) throw CommandError("cannot read the dates of " + TranscriptSidecar::url(media).string());
                       // The folder defaults to the parent of the media path as typed. Lookups by
                       // folder use this stored text, so a relative path gives a different folder
                       // from an absolute one.
                       const std::string folder = a.value("folder").value_or(parentDirectoryPath(media));
                       auto store = openTranscriptStore(a);
                       guarded([&] {
                           // The media date comes before the sidecar date. Both have the same
                           // type, so swapping them would compile and silently store them the
                           // wrong way round.
                           store->indexTranscript(media, folder, document, mediaDate, *sidecarDate, document.effectiveCompletion());
                       });
                       printJson(summaryJson(*guarded([&] { return store->summary(media); })));
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcript delete", "Remove FILE's transcript, segments and vectors from the index", {}, [](Arguments& a) {
    const std::string file = onePositional(a, "FILE path");
    auto store = openTranscriptStore(a);
    guarded([&] { store->deleteTranscript(file); });
    printJson({{"deleted", file}});
    return 0;
});

// Changes index rows only; the command itself moves no file on disk.
TOVRIN_DEV_COMMAND("transcript move", "Move a transcript's rows: OLD NEW [--folder F] (F defaults to NEW's folder)", {},
                   [](Arguments& a) {
                       const auto [from, to] = twoPositionals(a, "OLD and NEW file paths");
                       const std::string folder = a.value("folder").value_or(parentDirectoryPath(to));
                       auto store = openTranscriptStore(a);
                       // The new path comes first and the old one last. All three arguments are
                       // strings, so the compiler would not notice a mix-up.
                       guarded([&] { store->moveTranscript(to, folder, from); });
                       printJson({{"from", from}, {"to", to}, {"directoryPath", folder}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcript bookmark", "Store FILE's bookmark: FILE --bookmark HEX", {}, [](Arguments& a) {
    const std::string file = onePositional(a, "FILE path");
    // Decoded before the store is opened, so bad hexadecimal text leaves the stored bookmark as it
    // is.
    const auto bookmark = bytesOfHex(a.required("bookmark"));
    auto store = openTranscriptStore(a);
    guarded([&] { store->updateBookmark(bookmark, file); });
    printJson({{"filePath", file}, {"bookmark", hexOf(bookmark)}});
    return 0;
});

TOVRIN_DEV_COMMAND("transcript summary", "The index row of FILE, or null", {}, [](Arguments& a) {
    const std::string file = onePositional(a, "FILE path");
    auto store = openTranscriptStore(a);
    auto summary = guarded([&] { return store->summary(file); });
    // A file that is not indexed is not an error: the command prints null and still returns 0.
    printJson(summary ? summaryJson(*summary) : Json(nullptr));
    return 0;
});

TOVRIN_DEV_COMMAND("transcript summaries", "The index rows of a folder, by file path: --folder F", {}, [](Arguments& a) {
    const std::string folder = a.required("folder");
    auto store = openTranscriptStore(a);
    // Starting from an empty object, and not a default value, makes a folder without rows print {}
    // instead of null. The commands that print lists start from an empty array for the same
    // reason.
    Json out = Json::object();
    for (const auto& [path, summary] : guarded([&] { return store->summaries(folder); })) out[path] = summaryJson(summary);
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("transcript segments", "The stored segments of FILE, in order", {}, [](Arguments& a) {
    const std::string file = onePositional(a, "FILE path");
    auto store = openTranscriptStore(a);
    Json out = Json::array();
    for (const auto& s : guarded([&] { return store->segments(file); }))
        out.push_back(transcriptSegmentJson(s));
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("transcript by-asset", "The file path indexed for asset ID, or null", {}, [](Arguments& a) {
    const std::string asset = onePositional(a, "asset ID");
    auto store = openTranscriptStore(a);
    printJson({{"assetID", asset}, {"filePath", optionalJson(guarded([&] { return store->filePath(asset); }))}});
    return 0;
});

TOVRIN_DEV_COMMAND("transcript bookmarks", "The stored bookmarks of a folder as hex: --folder F", {}, [](Arguments& a) {
    const std::string folder = a.required("folder");
    auto store = openTranscriptStore(a);
    Json out = Json::object();
    for (const auto& [path, bookmark] : guarded([&] { return store->bookmarks(folder); })) out[path] = hexOf(bookmark);
    printJson(out);
    return 0;
});

// Passes a raw expression, an optional folder and an optional limit to the store, and prints the
// rows in the order received. The rank is printed with each row so that the order can be checked.
TOVRIN_DEV_COMMAND("transcript search", "Ranked segments for a raw FTS5 expression: EXPR [--folder F] [--limit N]", {},
                   [](Arguments& a) {
                       const std::string expression = expressionArgument(a);
                       const auto limit = limitOption(a);
                       auto store = openTranscriptStore(a);
                       Json out = Json::array();
                       for (const auto& r : guarded([&] { return store->searchSegments(expression, a.value("folder"), limit); }))
                           out.push_back(searchRowJson(r));
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcript find-path", "Transcribed files whose path holds TEXT: TEXT [--folder F] [--limit N]", {},
                   [](Arguments& a) {
                       // Unlike the search command, this takes plain text to look for in the path
                       // and not an FTS5 expression.
                       const std::string text = onePositional(a, "TEXT");
                       const auto limit = limitOption(a);
                       auto store = openTranscriptStore(a);
                       Json out = Json::array();
                       for (const auto& s : guarded([&] { return store->searchFilePaths(text, a.value("folder"), limit); }))
                           out.push_back(summaryJson(s));
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("watch summary", "Matching segments and files in scope: --scope F... EXPR", {}, [](Arguments& a) {
    const std::string expression = expressionArgument(a);
    const auto scopes = scopesOf(a);
    auto store = openTranscriptStore(a);
    // Uses the same expression and scopes as the two watch commands below, so its totals can be
    // compared with what they list.
    auto summary = guarded([&] { return store->matchSummary(expression, scopes); });
    printJson({{"segmentCount", summary.segmentCount}, {"fileCount", summary.fileCount}});
    return 0;
});

// Pages through matching files without any state kept between runs. Each run prints nextCursor,
// and passing that JSON back as --cursor asks for the page after it. Keep the expression and the
// scopes the same between pages, since the cursor holds only a position and not the query.
TOVRIN_DEV_COMMAND("watch files",
                   "One page of matching files: --scope F... EXPR [--page-size N] [--cursor '{\"directoryPath\":..,\"filePath\":..}']",
                   {}, [](Arguments& a) {
                       const std::string expression = expressionArgument(a);
                       const auto scopes = scopesOf(a);
                       const std::int64_t pageSize = a.optionalInt("page-size").value_or(50);
                       std::optional<TranscriptStore::MatchingFileCursor> cursor;
                       // The cursor is checked in two steps, first as JSON and then for its keys,
                       // so each mistake gets its own message. Without --cursor the optional stays
                       // empty and the listing starts at the beginning.
                       if (auto text = a.value("cursor")) {
                           Json c;
                           try {
                               c = json::parse(*text);
                           } catch (const std::exception& e) {
                               throw CommandError(std::string("--cursor is not JSON: ") + e.what());
                           }
                           // The type tests come after contains, because [] on a JSON object that
                           // is not const would add a missing key as null. An array or a bare
                           // string is refused by the first test.
                           if (!c.is_object() || !c.contains("directoryPath") || !c["directoryPath"].is_string() ||
                               !c.contains("filePath") || !c["filePath"].is_string())
                               throw CommandError("--cursor needs the string keys directoryPath and filePath");
                           cursor = TranscriptStore::MatchingFileCursor{c["directoryPath"], c["filePath"]};
                       }
                       auto store = openTranscriptStore(a);
                       auto page = guarded([&] { return store->matchingFiles(scopes, expression, cursor, pageSize); });
                       Json files = Json::array();
                       for (const auto& f : page.files)
                           files.push_back({{"directoryPath", f.directoryPath}, {"filePath", f.filePath},
                                            {"assetID", optionalJson(f.assetID)}, {"durationSeconds", f.durationSeconds}});
                       Json next = nullptr;
                       // The cursor is the position of the last file on this page. If a page ends
                       // with file /m/b.mp4 in folder /m, nextCursor holds those two strings.
                       // Calling back() relies on the page having at least one file whenever
                       // hasMore is true. On the last page the cursor stays null.
                       if (page.hasMore)
                           next = {{"directoryPath", page.files.back().directoryPath}, {"filePath", page.files.back().filePath}};
                       printJson({{"files", files}, {"hasMore", page.hasMore}, {"nextCursor", next}});
                       return 0;
                   });

// The second step after listing files: it fetches the segments of the files named by --files. The
// scopes are still passed along, so the query sees both the scope and the file list.
TOVRIN_DEV_COMMAND("watch segments", "Matching segments of chosen files: --scope F... --files FILE... EXPR", {}, [](Arguments& a) {
    const std::string expression = expressionArgument(a);
    const auto scopes = scopesOf(a);
    const auto files = a.values("files");
    auto store = openTranscriptStore(a);
    Json out = Json::array();
    for (const auto& r : guarded([&] { return store->matchingSegments(expression, scopes, files); }))
        out.push_back({{"directoryPath", r.directoryPath}, {"filePath", r.filePath}, {"assetID", optionalJson(r.assetID)},
                       {"fileDurationSeconds", r.fileDurationSeconds}, {"segmentIndex", r.segmentIndex},
                       {"startSeconds", r.startSeconds}, {"endSeconds", r.endSeconds}, {"text", r.text},
                       {"rank", r.rank ? Json(*r.rank) : Json(nullptr)}});
    printJson(out);
    return 0;
});

// Shared by the three rules commands, so saving, deleting and listing all print the same form. An
// empty rule list prints as [].
Json rulesJson(const std::vector<OutputRuleRow>& rows) {
    Json out = Json::array();
    for (const auto& r : rows)
        out.push_back({{"outputType", r.outputType}, {"mode", r.mode}, {"destinationPath", optionalJson(r.destinationPath)}});
    return out;
}

TOVRIN_DEV_COMMAND("rules save", "Save a folder's output rule: --folder F --type T --mode M [--destination D]", {},
                   [](Arguments& a) {
                       const std::string folder = a.required("folder");
                       const std::string type = a.required("type");
                       const std::string mode = a.required("mode");
                       auto store = openTranscriptStore(a);
                       // Type and mode are passed on as typed, and the store decides which values
                       // it takes. A missing --destination is passed as absent, not as an empty
                       // path.
                       guarded([&] { store->saveOutputRule(folder, type, mode, a.value("destination")); });
                       // Reads back all rules of the folder and not just the saved one, so the
                       // output shows the state after the change.
                       printJson(rulesJson(guarded([&] { return store->outputRules(folder); })));
                       return 0;
                   });

TOVRIN_DEV_COMMAND("rules delete", "Delete a folder's rule of --type T, or all its rules: --folder F [--type T]", {},
                   [](Arguments& a) {
                       const std::string folder = a.required("folder");
                       auto store = openTranscriptStore(a);
                       guarded([&] {
                           // Leaving out --type widens the deletion to the folder's whole rule
                           // set. The list printed afterwards shows what remains.
                           if (auto type = a.value("type"))
                               store->deleteOutputRule(folder, *type);
                           else
                               store->deleteOutputRules(folder);
                       });
                       printJson(rulesJson(guarded([&] { return store->outputRules(folder); })));
                       return 0;
                   });

TOVRIN_DEV_COMMAND("rules list", "A folder's output rules: --folder F", {}, [](Arguments& a) {
    const std::string folder = a.required("folder");
    auto store = openTranscriptStore(a);
    printJson(rulesJson(guarded([&] { return store->outputRules(folder); })));
    return 0;
});

// The two dates have different forms: the media date is printed as seconds since 1970, the form
// --media-mtime takes, while the creation date is printed as text. A missing bookmark or media
// date is null.
Json exclusionJson(const TranscriptionAutomationExclusion& e) {
    return {{"filePath", e.filePath},
            {"directoryPath", e.directoryPath},
            {"bookmark", e.bookmark ? Json(hexOf(*e.bookmark)) : Json(nullptr)},
            {"mediaModifiedAt", e.mediaModifiedAt ? Json(unixSecondsOf(*e.mediaModifiedAt)) : Json(nullptr)},
            {"createdAt", isoDate(e.createdAt)}};
}

TOVRIN_DEV_COMMAND("exclusions save",
                   "Exclude FILE from automatic transcription: FILE [--folder F] [--bookmark HEX] [--media-mtime S]", {},
                   [](Arguments& a) {
                       TranscriptionAutomationExclusion exclusion;
                       exclusion.filePath = onePositional(a, "FILE path");
                       // The file path has to be set before this line, because the default folder
                       // is derived from it.
                       exclusion.directoryPath = a.value("folder").value_or(parentDirectoryPath(exclusion.filePath));
                       exclusion.bookmark = bookmarkOption(a);
                       // The media date is recorded only when it is given. The file itself is not
                       // looked at, so an exclusion can be saved for a file that is not there.
                       if (auto seconds = a.optionalDouble("media-mtime")) exclusion.mediaModifiedAt = unixDate(*seconds);
                       exclusion.createdAt = std::chrono::system_clock::now();
                       auto store = openTranscriptStore(a);
                       guarded([&] { store->saveExclusion(exclusion); });
                       // Prints the record built here and does not read it back from the store.
                       printJson(exclusionJson(exclusion));
                       return 0;
                   });

TOVRIN_DEV_COMMAND("exclusions delete", "Remove FILE's exclusion", {}, [](Arguments& a) {
    const std::string file = onePositional(a, "FILE path");
    auto store = openTranscriptStore(a);
    guarded([&] { store->deleteExclusion(file); });
    printJson({{"deleted", file}});
    return 0;
});

TOVRIN_DEV_COMMAND("exclusions move", "Move an exclusion: OLD NEW [--folder F] [--bookmark HEX] (no bookmark clears it)", {},
                   [](Arguments& a) {
                       const auto [from, to] = twoPositionals(a, "OLD and NEW file paths");
                       const std::string folder = a.value("folder").value_or(parentDirectoryPath(to));
                       // Moving does not carry the old bookmark along. A bookmark belongs in the
                       // command again if the moved exclusion is to have one.
                       const auto bookmark = bookmarkOption(a);
                       auto store = openTranscriptStore(a);
                       // New path, folder and bookmark come first and the old path last, the same
                       // order as for moving a transcript.
                       guarded([&] { store->moveExclusion(to, folder, bookmark, from); });
                       printJson({{"from", from}, {"to", to}, {"directoryPath", folder}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("exclusions list", "Every exclusion, by file path", {}, [](Arguments& a) {
    auto store = openTranscriptStore(a);
    Json out = Json::array();
    for (const auto& e : guarded([&] { return store->exclusions(); })) out.push_back(exclusionJson(e));
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("outcomes save",
                   "Record that FILE settled without a transcript: FILE --kind noAudio|failed [--message M] [--folder F] "
                   "[--media-mtime S]",
                   {}, [](Arguments& a) {
                       TranscriptionSettledOutcome outcome;
                       outcome.filePath = onePositional(a, "FILE path");
                       const std::string kind = a.required("kind");
                       // The text is turned into the enum before anything is opened, so an unknown
                       // kind cannot reach the database. The listing uses rawValue for the way
                       // back.
                       auto parsed = transcriptionSettledOutcomeKindFromRaw(kind);
                       if (!parsed) throw CommandError("--kind must be noAudio or failed, not \"" + kind + "\"");
                       outcome.kind = *parsed;
                       outcome.directoryPath = a.value("folder").value_or(parentDirectoryPath(outcome.filePath));
                       outcome.message = a.value("message");
                       // A settled outcome needs a media date. The option wins when present;
                       // otherwise the date is read from FILE, and the command fails if the file
                       // cannot be read. To record an outcome for a missing file, give
                       // --media-mtime.
                       outcome.mediaModifiedAt =
                           a.optionalDouble("media-mtime") ? unixDate(*a.optionalDouble("media-mtime")) : modificationTime(outcome.filePath);
                       outcome.settledAt = std::chrono::system_clock::now();
                       auto store = openTranscriptStore(a);
                       guarded([&] { store->saveSettledOutcome(outcome); });
                       printJson({{"filePath", outcome.filePath}, {"directoryPath", outcome.directoryPath},
                                  {"kind", rawValue(outcome.kind)}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("outcomes delete", "Remove FILE's settled outcome", {}, [](Arguments& a) {
    const std::string file = onePositional(a, "FILE path");
    auto store = openTranscriptStore(a);
    guarded([&] { store->deleteSettledOutcome(file); });
    printJson({{"deleted", file}});
    return 0;
});

TOVRIN_DEV_COMMAND("outcomes list", "A folder's settled outcomes, by file path: --folder F", {}, [](Arguments& a) {
    const std::string folder = a.required("folder");
    auto store = openTranscriptStore(a);
    Json out = Json::object();
    // Keyed by file path, so each file appears once. The message is null when none was saved, and
    // the dates follow the same split as the exclusions: seconds for the media, text for the time
    // it settled.
    for (const auto& [path, o] : guarded([&] { return store->settledOutcomes(folder); }))
        out[path] = {{"directoryPath", o.directoryPath}, {"kind", rawValue(o.kind)}, {"message", optionalJson(o.message)},
                     {"mediaModifiedAt", unixSecondsOf(o.mediaModifiedAt)}, {"settledAt", isoDate(o.settledAt)}};
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("transcript stats", "What the index holds: [--recipe R] (embeddings of that recipe)", {}, [](Arguments& a) {
    const std::string recipe = a.value("recipe").value_or("");
    auto store = openTranscriptStore(a);
    // The recipe bears on the embedding figure; the file, segment and duration figures describe
    // the index as a whole.
    auto s = guarded([&] { return store->statistics(recipe); });
    printJson({{"fileCount", s.fileCount}, {"segmentCount", s.segmentCount},
               {"totalDurationSeconds", s.totalDurationSeconds}, {"embeddingCount", s.embeddingCount}});
    return 0;
});

TOVRIN_DEV_COMMAND("transcript recent", "The 15 most recently indexed transcripts, newest first", {}, [](Arguments& a) {
    auto store = openTranscriptStore(a);
    Json out = Json::array();
    // The array keeps the order in which the store returns the rows, so the position in the output
    // carries the ranking by date.
    for (const auto& r : guarded([&] { return store->recentTranscripts(); }))
        out.push_back({{"filePath", r.filePath}, {"directoryPath", r.directoryPath}, {"language", r.language},
                       {"durationSeconds", r.durationSeconds}, {"segmentCount", r.segmentCount},
                       {"indexedAt", isoDate(r.indexedAt)}});
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("transcript retained", "Per-folder counts of transcripts, segments and embeddings", {}, [](Arguments& a) {
    auto store = openTranscriptStore(a);
    Json out = Json::object();
    // The folder path is the key, and the three counts for it sit together in one object.
    for (const auto& [folder, c] : guarded([&] { return store->retainedDirectoryCounts(); }))
        out[folder] = {{"transcriptCount", c.transcriptCount}, {"segmentCount", c.segmentCount},
                       {"embeddingCount", c.embeddingCount}};
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("transcript db-size", "Bytes of the main database file, or null; never creates it", {}, [](Arguments& a) {
    auto path = a.value("db");
    // Calls a static function and does not go through openTranscriptStore, since opening would
    // create or migrate the file it is meant to measure. The path is chosen by the same rule as
    // when opening: --db if given, the default otherwise.
    auto size = path ? TranscriptStore::databaseSizeBytes(*path) : TranscriptStore::databaseSizeBytes();
    printJson({{"databaseSizeBytes", size ? Json(*size) : Json(nullptr)}});
    return 0;
});

// Measures the file before and after compacting, on the same path the store was opened with. The
// store is opened first, so any migration has already run and the first size includes its effect.
TOVRIN_DEV_COMMAND("transcript vacuum", "Compact the database file", {}, [](Arguments& a) {
    auto store = openTranscriptStore(a);
    auto path = a.value("db");
    const auto before = path ? TranscriptStore::databaseSizeBytes(*path) : TranscriptStore::databaseSizeBytes();
    guarded([&] { store->vacuum(); });
    const auto after = path ? TranscriptStore::databaseSizeBytes(*path) : TranscriptStore::databaseSizeBytes();
    printJson({{"vacuumed", true}, {"bytesBefore", before ? Json(*before) : Json(nullptr)},
               {"bytesAfter", after ? Json(*after) : Json(nullptr)}});
    return 0;
});

// {"asset": {"canonicalPath": P, "directoryPath": D}, ...} or [{"assetID":..,"canonicalPath":..,"directoryPath":..}]
std::map<std::string, LibrarySurvivingAssetLocation> survivingLocations(const Json& value) {
    std::map<std::string, LibrarySurvivingAssetLocation> out;
    auto location = [](const std::string& asset, const Json& item) {
        // Shared by both layouts, so the path checks are the same for each. item is const, so
        // contains must be tested before [] is used.
        if (!item.is_object() || !item.contains("canonicalPath") || !item["canonicalPath"].is_string() ||
            !item.contains("directoryPath") || !item["directoryPath"].is_string())
            throw CommandError("each surviving location needs the strings canonicalPath and directoryPath");
        return LibrarySurvivingAssetLocation{asset, item["canonicalPath"], item["directoryPath"]};
    };
    if (value.is_object()) {
        for (const auto& [asset, item] : value.items()) out.insert_or_assign(asset, location(asset, item));
    } else if (value.is_array()) {
        for (const auto& item : value) {
            if (!item.is_object() || !item.contains("assetID") || !item["assetID"].is_string())
                throw CommandError("each surviving location needs a string assetID");
            const std::string asset = item["assetID"];
            // If the array names the same asset twice, the later item replaces the earlier one.
            out.insert_or_assign(asset, location(asset, item));
        }
    } else {
        throw CommandError("the surviving locations must be a JSON object or array");
    }
    return out;
}

TOVRIN_DEV_COMMAND("transcript forget-dir",
                   "Forget folder F's transcript data in one write: F [--removed ID]... [--surviving FILE.json]", {},
                   [](Arguments& a) {
                       const std::string folder = onePositional(a, "folder F");
                       const auto removedList = a.values("removed");
                       // The set drops repeated --removed options, so giving an ID twice has the
                       // same effect as giving it once.
                       const std::set<std::string> removed(removedList.begin(), removedList.end());
                       std::map<std::string, LibrarySurvivingAssetLocation> surviving;
                       // The file is read and checked before the database is opened. Without
                       // --surviving the map stays empty, which tells the store that no asset has
                       // another location.
                       if (auto file = a.value("surviving")) surviving = survivingLocations(readJsonFile(*file));
                       auto store = openTranscriptStore(a);
                       // Declared outside the nested lambdas so that the counts outlast the
                       // transaction. They are printed only after the write has returned without
                       // an error.
                       TranscriptStore::ForgottenDirectoryData data;
                       guarded([&] {
                           store->writer()->write([&](Connection& c) {
                               // Everything the folder has in the index is handled in this one
                               // transaction, so transcripts, exclusions, outcomes and rules
                               // change together.
                               c.transaction([&] { data = TranscriptStore::forgetDirectory(c, folder, removed, surviving); });
                           });
                       });
                       printJson({{"transcriptCount", data.transcriptCount}, {"exclusionCount", data.exclusionCount},
                                  {"settledOutcomeCount", data.settledOutcomeCount},
                                  {"outputRuleCount", data.outputRuleCount}});
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
