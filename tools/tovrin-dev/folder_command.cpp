// The folder helpers from outside: a folder's chain of enclosing folders with
// their display names and home-abbreviated paths, the folder search index
// over listed items (with how many texts each call tokenised), the failure
// a listing error gives, and the merge check of a selection.
//
//   tovrin-dev folder path --path /home/u/Movies/Clips [--home /home/u]
//   tovrin-dev folder search-index --items items.json --query 'beach' [--paths] [--repeat 3]
//   tovrin-dev folder load-failure --errno 13 [--wrapped] [--cycle] [--path /m/Clips]
//   tovrin-dev merge check --items items.json
#include "command_registry.h"
#include "file_item_json.h"

#include "Tovrin/composition/merge_item_inputs.h"
#include "Tovrin/files/folder_load_failure.h"
#include "Tovrin/files/folder_path_chain.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/folder_search_index.h"

#include <QDir>

#include <cerrno>
#include <stdexcept>
#include <system_error>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// An explicit --home lets the abbreviated paths come out the same whichever user runs the command.
std::filesystem::path folderHomeOption(const Arguments& a) {
    return a.value("home").value_or(QDir::homePath().toStdString());
}

// A system error that can nest another, so that a chain can loop.
struct FolderCommandLinkedError : std::system_error, std::nested_exception {
    // The nested_exception base captures the exception being handled at construction. Built
    // outside a handler, as the command below does, the error starts with nothing nested.
    explicit FolderCommandLinkedError(int code) : std::system_error(code, std::generic_category(), "opendir") {}
};

// Gives the errno error alone, or with wrapped set a runtime_error that carries it one level down,
// so that the code is found only by following the nesting.
std::exception_ptr folderListingError(int code, bool wrapped) {
    const std::exception_ptr error = std::make_exception_ptr(std::system_error(code, std::generic_category(), "opendir"));
    if (!wrapped) return error;
    try {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            // Must run inside the handler: throw_with_nested stores the exception being handled,
            // here the system_error. The outer handler then takes the combined object as an
            // exception_ptr.
            std::throw_with_nested(std::runtime_error("the folder could not be listed"));
        }
    } catch (...) {
        return std::current_exception();
    }
    return error;
}

// The range is written as a two-element array, start before end: a window from 2 to 5 gives [2,
// 5].
Json mergeCheckWindowJson(const SupercutWindow& window) {
    return {{"mediaURL", window.mediaURL}, {"range", Json::array({window.range.start, window.range.end})}};
}

// A still image has only its url, while a timed input has its window plus wholeFile. The get
// throws if Input ever holds a third alternative, so a new one needs its own branch here.
Json mergeCheckInputJson(const MediaComposition::Input& input) {
    if (const auto* still = std::get_if<MediaComposition::Input::Still>(&input.value)) return {{"still", still->url}};
    const auto& timed = std::get<MediaComposition::Input::Timed>(input.value);
    Json made = mergeCheckWindowJson(timed.window);
    made["wholeFile"] = timed.wholeFile;
    return made;
}

// The kind's number is the index into the table, with no bounds check: 1 gives "emptySelection", 2
// "containsFolders". The table must keep the order of the enum and grow with it.
Json mergeCheckErrorJson(const MergeSelectionError& error) {
    static const char* const kinds[] = {"", "emptySelection", "containsFolders", "unsupportedKinds", "imagesNeedSound",
                                        "unreadableDuration"};
    return {{"refused", kinds[int(error.kind)]}, {"message", error.message()}};
}

TOVRIN_DEV_COMMAND(
    "folder path", "The folder's chain of enclosing folders and its home-abbreviated paths", {},
                             [](Arguments& a) {
                                 const std::filesystem::path folder = a.required("path");
                                 const std::filesystem::path home = folderHomeOption(a);
                                 // Looked up once and handed to both the chain and the folder's
                                 // own display name, so the two agree on what the root is called.
                                 const std::optional<std::string> rootName = FolderPathChain::rootVolumeName();
                                 Json chain = Json::array();
                                 for (const auto& component : FolderPathChain::components(folder, rootName))
                                     chain.push_back({{"url", component.url.string()},
                                                      {"displayName", component.displayName},
                                                      {"abbreviatedPath", FolderPathChain::abbreviatingHome(
                                                                              component.url.string(), home)}});
                                 // The printed path and its abbreviation use the standardized
                                 // form, while the display name and the parent path are given the
                                 // folder as typed.
                                 const std::string path = standardizedPath(folder.native());
                                 printJson({{"path", path},
                                            {"displayName", FolderPathChain::displayName(folder, rootName)},
                                            {"abbreviatedPath", FolderPathChain::abbreviatingHome(path, home)},
                                            {"parentDisplayPath",
                                             optionalText(FolderPathChain::parentDisplayPath(folder, home))},
                                            {"chain", chain}});
                                 return 0;
                             });

TOVRIN_DEV_COMMAND(
    "folder search-index",
    "Items (JSON) searched through the folder search index, with the tokenisations of each call", {"paths"},
    [](Arguments& a) {
        const std::vector<FileItem> items = itemjson::itemsFromFile(a.required("items"));
        const std::string text = a.required("query");
        const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
        // Some refusals have no message of their own; the query text then stands in, so the error
        // does not end in nothing.
        if (parsed.kind != CanonicalSearchParseResult::Kind::valid)
            throw CommandError("the query is not usable: " + (parsed.message().empty() ? text : parsed.message()));
        const auto& capabilities = CanonicalSearchCapabilities::folderItems();
        // A query can parse and still name a field that folder items do not support. It is refused
        // here, before an index is built.
        if (auto unsupported = unsupportedCapabilityDiagnostic(parsed.query->expression, capabilities.supportedFields))
            throw CommandError("the query is not usable: " + SearchQueryDiagnostic::message(unsupported).value_or(text));
        const std::int64_t repeat = a.optionalInt("repeat").value_or(1);
        if (repeat < 1 || repeat > 1000) throw CommandError("--repeat takes 1 to 1000");
        // Paths are included on request, and also whenever the query itself searches the path
        // field, which could not be matched without them.
        const bool paths = a.has("paths") || containsField(parsed.query->expression, SearchQueryField::path);
        FolderSearchIndex index;
        // Without --folder the parent of the first item stands for the whole list. The test for an
        // empty list is needed because the fallback is evaluated even when --folder is given, and
        // front on an empty vector is undefined.
        index.reset(a.value("folder").value_or(items.empty() ? std::string() : items.front().id.parent_path().string()));
        Json calls = Json::array();
        Json matches = Json::array();
        // The same index serves every round, so the counts show what a repeated call still
        // tokenises. The counter is cumulative and each entry is a difference: readings of 0, 12
        // and 12 give 12 for the first call and 0 for the second.
        for (std::int64_t call = 0; call < repeat; ++call) {
            const std::int64_t before = index.tokenizations;
            const auto documents = index.documents(items, paths);
            calls.push_back(index.tokenizations - before);
            // Matches are gathered in the first round only; later rounds would list the same names
            // again.
            if (call > 0) continue;
            // documents and items are paired by index, so the two must have the same order and
            // length.
            for (std::size_t i = 0; i < items.size(); ++i)
                if (matchesPrepared(parsed.query->expression, capabilities.defaultFields, documents[i]))
                    matches.push_back(items[i].displayName);
        }
        printJson({{"matches", matches}, {"tokenizationsPerCall", calls}, {"includesPaths", paths}});
        return 0;
    });

TOVRIN_DEV_COMMAND(
    "folder load-failure", "The kind and message of a folder listing that failed with an errno", {"wrapped", "cycle"},
    [](Arguments& a) {
        const std::int64_t code = a.requiredInt("errno");
        // The bounds also make the later conversion to int lossless.
        if (code <= 0 || code > 4095) throw CommandError("--errno takes a positive errno value");
        std::exception_ptr error;
        // Made here, outside any handler, so it holds no exception. It later serves to break the
        // loop; a default one made inside a handler would capture the current error instead.
        const std::nested_exception none;
        if (a.has("cycle")) {
            // The error nests itself, behind its own errno.
            error = std::make_exception_ptr(FolderCommandLinkedError(int(code)));
            try {
                std::rethrow_exception(error);
            } catch (FolderCommandLinkedError& linked) {
                // Inside this handler the default constructor captures linked itself, and
                // assigning it makes the error its own nested exception. Following the nesting
                // from here never reaches an end.
                static_cast<std::nested_exception&>(linked) = std::nested_exception();
            }
        } else {
            error = folderListingError(int(code), a.has("wrapped"));
        }
        const FolderLoadFailure failure = FolderLoadFailure::fromError(a.value("path").value_or("/folder"), error);
        // An error that owns a reference to itself would never be freed, so the loop is undone
        // once fromError has walked it. This has to come after that call, or there would be no
        // cycle left to test.
        if (a.has("cycle")) {
            try {
                std::rethrow_exception(error);
            } catch (FolderCommandLinkedError& linked) {
                static_cast<std::nested_exception&>(linked) = none;
            }
        }
        printJson({{"kind", rawValue(failure.kind)},
                   {"underlyingDescription", failure.underlyingDescription},
                   {"absence", rawValue(failure.absence)},
                   {"message", failure.message()}});
        return 0;
    });

TOVRIN_DEV_COMMAND(
    "merge check", "A selection of items (JSON) checked for a whole-file merge: its mix and inputs, or the refusal", {},
    [](Arguments& a) {
        const std::vector<FileItem> items = itemjson::itemsFromFile(a.required("items"));
        Json missing = Json::array();
        // Collected before planning because both outcomes report it, the refusal as well as the
        // finished plan.
        for (const FileItem& item : itemsMissingDuration(items)) missing.push_back(item.displayName);
        const auto planned = mergeInputsFromItems(items);
        if (const auto* error = std::get_if<MergeSelectionError>(&planned)) {
            Json refused = mergeCheckErrorJson(*error);
            const auto mix = mergeSelectionMix(items);
            // The mix can be known even though the selection is refused; "mix" is added only in
            // that case, so its absence means that the mix could not be determined either.
            if (const auto* kind = std::get_if<MergeSelectionMix>(&mix)) refused["mix"] = mergeSelectionMixName(*kind);
            refused["missingDuration"] = missing;
            printJson(refused);
            // A refusal is a regular answer of this check and exits with 0; callers tell it apart
            // by the "refused" key.
            return 0;
        }
        const auto& made = std::get<MergeItemInputs>(planned);
        Json inputs = Json::array();
        for (const auto& input : made.inputs) inputs.push_back(mergeCheckInputJson(input));
        Json windows = Json::array();
        // Derived from the planned inputs and not from the items, so the windows belong to the
        // very inputs printed beside them.
        for (const auto& window : timedSupercutWindows(made.inputs)) windows.push_back(mergeCheckWindowJson(window));
        printJson({{"mix", mergeSelectionMixName(made.mix)},
                   {"inputs", inputs},
                   {"timedWindows", windows},
                   {"missingDuration", missing}});
        return 0;
    });

}  // namespace
