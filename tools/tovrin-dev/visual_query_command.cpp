// tovrin-dev visual query text|reference: the Visual Search controller run
// headless over a library file and an image embeddings file, one JSON line
// per published run (--repeat N runs the same query again on the same
// controller, so the second line shows the held vector reused);
// visual query notice: the notice under the description field;
// visual sections: the unified search sections a query asks for, and the
// selection after a step through the listed matches.
//
//   visual query text TEXT --library FILE --images FILE --folder DIR [--kinds K,K] [--tags JSON
//       [--eligible FILE] [--combination any|all]] [--provider tinyclip|fixture|fixture-slow]
//       [--model-folder DIR] [--repeat N]
//   visual query reference FILE (same options) [--kind image|video|audio|document|other] [--time S]
//       [--exclude ASSET | --no-exclude]
//   visual query notice TEXT
//   visual sections QUERY
//   visual sections next [--after ID] --step N --ordered FILE --visible FILE
//
// --tags is a JSON array of tag UUIDs; --eligible a JSON array of the
// canonical paths that carry them (without it no tag function is installed).
// A failed run, or the tag hint, exits 1 with the controller's message.
#include "command_registry.h"
#include "core_application.h"
#include "visual_provider_option.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/visualsearch/queries/visualqueries.h"
#include "Tovrin/visualsearch/visualsearch.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <set>
#include <sstream>

namespace tovrin::dev {
namespace {

using Controller = VisualSearchController;
using Publication = Controller::Publication;

// The bound is per run, not per command: runQueries arms a new timer for each repeat, so with
// --repeat 3 the waits can add up to fifteen minutes.
constexpr auto kBound = std::chrono::minutes(5);  // a bound that only turns a hang into a failure

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when one is added. The return after it is reached only by a value outside the three cases.
const char* publicationName(Publication publication) {
    switch (publication) {
    case Publication::results: return "results";
    case Publication::failure: return "failure";
    case Publication::tagHint: return "tagHint";
    }
    return "results";
}

// Without --kinds the search covers still images and video thumbnails; video moments have to be
// asked for by name. Both query commands call this before runQueries, so a bad kind ends the
// command before the image embeddings file is opened.
VisualCandidateKinds kindsOf(const Arguments& a) {
    const auto text = a.value("kinds");
    if (!text) return {VisualEmbeddingCandidateKind::stillImage, VisualEmbeddingCandidateKind::videoThumbnail};
    VisualCandidateKinds kinds;
    std::stringstream list(*text);
    for (std::string raw; std::getline(list, raw, ',');) {
        // Empty items are skipped, so "still-image,,video-thumbnail" gives two kinds and a lone
        // "," gives an empty set, not the default pair. Blanks are not trimmed: a space after a
        // comma stays part of the name that is looked up.
        if (raw.empty()) continue;
        const auto kind = visualEmbeddingCandidateKindFromRaw(raw);
        if (!kind) throw CommandError("--kinds takes still-image, video-thumbnail or video-moment, not \"" + raw + "\"");
        kinds.insert(*kind);
    }
    return kinds;
}

// Reads --tags as a set, so a UUID given twice counts once, and a missing option is the same as an
// empty list. The throws inside the try are caught below, which gives each kind of bad input the
// same "--tags must be" message with its own cause at the end.
std::set<Uuid> tagsOf(const Arguments& a) {
    const auto text = a.value("tags");
    if (!text) return {};
    std::set<Uuid> tags;
    try {
        const Json list = json::parse(*text);
        // The explicit check matters because iterating a JSON object walks its values: without it,
        // {"x": "<uuid>"} would be taken as a list of one tag.
        if (!list.is_array()) throw std::runtime_error("not an array");
        for (const auto& item : list) {
            const auto tag = Uuid::parse(item.get<std::string>());
            if (!tag) throw std::runtime_error("\"" + item.get<std::string>() + "\" is no UUID");
            tags.insert(*tag);
        }
    } catch (const std::exception& error) {
        throw CommandError(std::string("--tags must be a JSON array of UUIDs: ") + error.what());
    }
    return tags;
}

// The subjects whose canonical path the file lists.
Controller::TagEligibility eligibilityFrom(const std::string& file) {
    // Read outside the try, so an error from reading the file keeps its own message; the one below
    // is for a list whose items are not strings.
    const Json list = readJsonFile(file);
    std::set<std::string> paths;
    try {
        for (const auto& path : list) paths.insert(path.get<std::string>());
    } catch (const std::exception& error) {
        throw CommandError("--eligible " + file + " must be a JSON array of paths: " + error.what());
    }
    // The function outlives this call inside the controller, so it holds its own copy of the
    // paths. It ignores the string, the tags and the combination it is passed: the file alone
    // decides which candidates stay, whatever --tags and --combination say.
    return [paths](const Controller::EligiblePaths& candidates, const std::string&, const std::set<Uuid>&,
                   UserTagCombination) {
        ImageVectorSubjectSet kept;
        // Paths are compared as exact strings, so an entry written "/a/./b.jpg" does not keep a
        // candidate whose path is "/a/b.jpg".
        for (const auto& [subject, path] : candidates)
            if (paths.contains(path)) kept.insert(subject);
        // The controller expects a future; the answer is already worked out here, so it is handed
        // over as a finished one and nothing has to run later.
        return QtFuture::makeReadyFuture(kept);
    };
}

// Keeps the controller's order, so the position in the list is the rank it gave. No results print
// as [], not null.
Json resultsJson(const std::vector<VisualSearchResult>& results) {
    Json list = Json::array();
    for (const auto& r : results)
        list.push_back({{"candidateID", r.subject.candidateID},
                        {"assetID", r.subject.assetID},
                        {"path", r.url.string()},
                        {"distance", r.distance}});
    return list;
}

// Takes a snapshot of the controller after a run. Absent values are written as null instead of
// being left out, so every line has the same keys. A null publication means the run ended without
// the published signal having fired.
Json stateJson(const Controller& c, std::optional<Publication> publication) {
    return {{"publication", publication ? Json(publicationName(*publication)) : Json(nullptr)},
            {"generation", c.generation()},
            {"query", c.requestedTextQuery()},
            {"reference", c.imageQueryURL() ? Json(c.imageQueryURL()->string()) : Json(nullptr)},
            {"excludedAssetID", optionalText(c.imageQueryExcludedAssetID())},
            {"referenceVideoTime", c.referenceVideoTime() ? Json(*c.referenceVideoTime()) : Json(nullptr)},
            {"directoryPath", optionalText(c.scopeDirectoryPath())},
            {"results", resultsJson(c.results())},
            {"indexedCount", c.indexedCount()},
            {"eligibleCount", c.eligibleCount()},
            {"errorMessage", optionalText(c.errorMessage())},
            {"measurement", c.lastMeasurement() ? encodeVisualSearchMeasurement(*c.lastMeasurement()) : Json(nullptr)}};
}

// An explicit --kind wins and is not compared with the file. Otherwise only image and video are
// inferred from the extension; anything else, a PDF for instance, becomes other unless --kind says
// more.
MediaKind kindOfReference(const Arguments& a, const std::string& file) {
    if (const auto name = a.value("kind")) {
        const auto kind = mediaKindFromName(*name);
        if (!kind) throw CommandError("--kind takes image, video, audio, document, folder or other");
        return *kind;
    }
    // The extension comes with its dot and in the file's own case, while the lookups below are
    // given a bare lower-case one: "IMG.JPG" goes from ".JPG" to "JPG" to "jpg". A name such as
    // ".jpg" has no extension for std::filesystem and ends as other.
    std::string extension = std::filesystem::path(file).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (mediaKindImageExtensions().contains(extension)) return MediaKind::image;
    if (mediaKindOfExtension(extension) == MediaKind::video) return MediaKind::video;
    return MediaKind::other;
}

// Runs start() repeat times on one controller, printing each publication;
// the first failure ends it with the controller's message.
int runQueries(Arguments& a, const std::function<void(Controller&, const std::filesystem::path&)>& start) {
    // The application object has to exist before the event loops below can run. The options are
    // then checked before either database is opened, so a mistyped one fails without touching
    // them.
    ensureCoreApplication();
    const std::filesystem::path folder = a.required("folder");
    const std::int64_t repeat = a.optionalInt("repeat").value_or(1);
    if (repeat < 1) throw CommandError("--repeat must be at least 1");
    std::set<Uuid> tags = tagsOf(a);
    const auto combination = userTagCombinationFromRaw(a.value("combination").value_or("any"));
    if (!combination) throw CommandError("--combination is any or all");

    auto library = std::make_shared<LibraryStore>(LibraryStore::open(a.required("library")));
    auto images = std::make_shared<ImageVectorRepository>(std::filesystem::path(a.required("images")));
    std::shared_ptr<VisualSearchEmbeddingProviding> provider = visualProviderFrom(a, "model-folder");
    // One controller serves all the repeats, and that is what lets a later run reuse what an
    // earlier one left in it. Creating it inside the loop would make every run a first run.
    Controller controller(provider, images, library, std::make_shared<VisualThumbnailGenerator>(),
                          Controller::defaultVideoFrame);
    // Tags, combination and eligibility are set once, before the first search, and hold for every
    // repeat.
    controller.setTagIDs(std::move(tags));
    controller.setTagCombination(*combination);
    if (const auto eligible = a.value("eligible")) controller.setTagEligibility(eligibilityFrom(*eligible));

    for (std::int64_t run = 0; run < repeat; ++run) {
        QEventLoop loop;
        std::optional<Publication> published;
        // Connected before start() because the controller may publish while start() is still
        // running. In that case quit() does nothing, as the loop is not running yet, and the
        // published value is what tells the code below not to wait.
        const auto connection =
            QObject::connect(&controller, &Controller::published, &loop, [&](Publication publication, std::int64_t) {
                published = publication;
                loop.quit();
            });
        start(controller, folder);
        // Waits only if nothing was published and a search is still running. Entering the loop
        // after an early publication, or when start() began no search, would block until the
        // bound, since no further signal would end it.
        if (!published && controller.hasRunningSearch()) {
            // The loop is the timer's context object, so a timer still pending when this pass ends
            // goes with it and cannot cut a later repeat short.
            QTimer::singleShot(kBound, &loop, [&] { loop.quit(); });
            loop.exec();
        }
        // The lambda refers to loop and published, which both die at the end of this pass, while
        // the controller lives on and can emit again.
        QObject::disconnect(connection);
        if (!published && controller.hasRunningSearch()) throw CommandError("the visual query did not finish");
        // Printed before the error check, so a failed run still leaves its state on standard
        // output: if the second of three runs fails, two lines appear and the third run never
        // starts. The flush lets a reader on a pipe see each line as its run ends.
        std::cout << json::encodeCompact(stateJson(controller, published)) << "\n" << std::flush;
        if (controller.errorMessage()) throw CommandError(*controller.errorMessage());
    }
    return 0;
}

TOVRIN_DEV_COMMAND("visual query text",
                   "Visual Search of a description in a folder: visual query text TEXT --library FILE --images FILE "
                   "--folder DIR [--kinds K,K] [--tags JSON [--eligible FILE] [--combination any|all]] "
                   "[--provider tinyclip|fixture|fixture-slow] [--model-folder DIR] [--repeat N]",
                   {}, [](Arguments& a) {
                       // The description must arrive as one argument: red car without quotes
                       // counts as two and is refused.
                       if (a.positional().size() != 1) throw CommandError("visual query text takes one TEXT");
                       const std::string text = a.positional().front();
                       const VisualCandidateKinds kinds = kindsOf(a);
                       // Capturing by reference is enough, because runQueries makes all its calls
                       // to the lambda before it returns, while text and kinds are still alive.
                       return runQueries(a, [&](Controller& c, const std::filesystem::path& folder) {
                           c.searchText(text, folder, kinds, true, false);
                       });
                   });

TOVRIN_DEV_COMMAND("visual query reference",
                   "Visual Search for pictures like FILE in a folder: visual query reference FILE --library FILE "
                   "--images FILE --folder DIR [--kind K] [--time S] [--exclude ASSET | --no-exclude] (and the "
                   "options of visual query text)",
                   {"no-exclude"}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("visual query reference takes one FILE");
                       const std::string file = a.positional().front();
                       const MediaKind kind = kindOfReference(a, file);
                       const std::optional<double> time = a.optionalDouble("time");
                       const VisualCandidateKinds kinds = kindsOf(a);
                       std::optional<std::string> excluded = a.value("exclude");
                       // --exclude takes precedence, even together with --no-exclude. The library
                       // is looked up only when neither is given, and that store is closed again
                       // at the end of this block, before runQueries opens its own.
                       if (!excluded && !a.has("no-exclude")) {
                           // As "Find Visually Similar" does: the file's own library asset.
                           const LibraryStore library = LibraryStore::open(a.required("library"));
                           // A failed lookup is not an error: excluded stays empty and the search
                           // runs without leaving anything out. Opening the library stands outside
                           // the try, so a library that cannot be opened still ends the command.
                           try {
                               // Resolves the path as the file system sees it, and falls back to
                               // the standardized spelling when that gives nothing, for example
                               // for a file that does not exist.
                               const std::string path = realPath(file).value_or(standardizedPath(file));
                               if (const auto target = library.intelligenceTargetAtPath(path)) excluded = target->assetID;
                           } catch (const std::exception&) {
                           }
                       }
                       return runQueries(a, [&](Controller& c, const std::filesystem::path& folder) {
                           c.searchReference(file, kind, time, excluded, folder, kinds, true, false);
                       });
                   });

TOVRIN_DEV_COMMAND("visual query notice", "The notice under a Visual Search description: visual query notice TEXT", {},
                   [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("visual query notice takes one TEXT");
                       // queryNotice is called on the class itself, so this command needs neither
                       // database nor model. The key is always printed, with null when there is no
                       // notice.
                       printJson({{"notice", optionalText(Controller::queryNotice(a.positional().front()))}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual sections", "The unified search sections QUERY asks for, and its plain text: visual sections QUERY",
                   {}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("visual sections takes one QUERY");
                       const auto answer = UnifiedSearchSection::matchTypes(a.positional().front());
                       Json kinds = Json::array();
                       for (const auto type : answer.types) kinds.push_back(searchMatchTypeName(type));
                       printJson({{"kinds", kinds}, {"plainText", optionalText(answer.plainText)}});
                       return 0;
                   });

// Returns a vector so that the file's order and any duplicates survive, since the ordered list is
// a sequence to step through. The option name serves only the error message.
std::vector<std::string> idsFrom(const std::string& option, const std::string& file) {
    const Json list = readJsonFile(file);
    std::vector<std::string> ids;
    try {
        for (const auto& id : list) ids.push_back(id.get<std::string>());
    } catch (const std::exception& error) {
        throw CommandError("--" + option + " " + file + " must be a JSON array of identifiers: " + error.what());
    }
    return ids;
}

TOVRIN_DEV_COMMAND("visual sections next",
                   "The match selected after a step: visual sections next [--after ID] --step N --ordered FILE "
                   "--visible FILE",
                   {}, [](Arguments& a) {
                       const std::vector<std::string> ordered = idsFrom("ordered", a.required("ordered"));
                       const std::vector<std::string> visible = idsFrom("visible", a.required("visible"));
                       // Without --after there is no current match and nextSelection gets an empty
                       // optional. The visible identifiers are copied into the container it takes,
                       // while ordered is passed on with its sequence intact.
                       const auto selection = UnifiedSearchSection::nextSelection(
                           a.value("after"), a.requiredInt("step"), ordered, {visible.begin(), visible.end()});
                       printJson({{"selection", optionalText(selection)}});
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
