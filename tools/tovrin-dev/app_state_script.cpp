/*
 * Gives scripts access by name to the application state, as JSON in both directions. Each row of
 * one static table joins a printed name to the observable object that owns the property, its id, a
 * reader and an optional assigner. A read runs from the row through the area's getter to an encode
 * overload; an assignment runs from JSON through a Decoder to the area's setter. Change signals go
 * the other way: source and id are looked up in the table to find the name. Beside this stand a
 * process-wide table of operations, a log of service calls and a wait that keeps Qt events
 * running.
 */
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/query/folder_tags_model.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "app_state_script.h"
#include "app_state_value_json.h"

#include "command_registry.h"

#include "Tovrin/files/media_kind.h"
#include "Tovrin/mediaviewers/viewer_host_position.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentwatch/moment_match.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <concepts>
#include <type_traits>
#include <unordered_set>

namespace tovrin::dev {

namespace {

// ---- Reading values as JSON: one overload per kind the state holds, the
// containers over them. A record a script never sees filled yet is shown by
// its main fields.

Json encode(bool value) { return value; }
Json encode(double value) { return value; }
// None of the overloads here takes a plain int exactly. A call with one would have to choose
// between equally good conversions to bool, double and the two 64-bit types, and does not compile;
// cast to the wanted width first.
Json encode(std::int64_t value) { return value; }
Json encode(std::uint64_t value) { return value; }
// Pass a real std::string. A string literal converts to bool by a built-in conversion, which beats
// the constructor of std::string, so encode("text") would yield true instead of the text.
Json encode(const std::string& value) { return value; }
Json encode(const std::filesystem::path& value) { return value.string(); }
Json encode(const QUrl& value) { return value.toString().toStdString(); }
Json encode(const Uuid& value) { return value.string(); }
// Covers the enumerations that satisfy the concept, by the raw value they are stored under. Other
// enumerations need an overload of their own, like the ones that follow.
template <ChoiceEnumeration E>
Json encode(E value) {
    return rawValue(value);
}
template <PaneVisibility V>
Json encode(V value) {
    return rawValue(value);
}
Json encode(VisualSearchResultSort value) { return rawValue(value); }
Json encode(SearchMatchType value) { return searchMatchTypeName(value); }
Json encode(MediaKind value) { return mediaKindName(value); }
Json encode(LibraryDirectoryAvailability value) { return std::string(rawValue(value)); }
// The text made here is also what Decoder<ViewerMode> compares against, so a changed name changes
// what scripts may assign.
Json encode(ViewerMode value) { return std::string(viewerModeName(value)); }
Json encode(const MomentInterval& value) { return encodeMomentInterval(value); }
Json encode(const MomentMatchID& value) { return encodeMomentMatchID(value); }

// The container templates are only declared here, so the record overloads below can call them, and
// are defined after every record overload has been declared. A template body finds, by ordinary
// lookup, just the overloads declared before its definition; argument-dependent lookup adds the
// namespaces of the argument's type, not this one. Declare a new record overload above those
// definitions, or a vector of that record may not compile.
template <typename T>
Json encode(const std::optional<T>& value);
template <typename T>
Json encode(const std::vector<T>& values);
template <typename T>
Json encode(const std::set<T>& values);
template <typename T>
Json encode(const std::unordered_set<T>& values);
template <typename K, typename V>
Json encode(const std::map<K, V>& values);

Json encode(const FavoriteLocation& value) {
    return {{"name", value.name}, {"url", encode(value.url)}, {"iconName", value.iconName}};
}
Json encode(const MountedLocation& value) {
    return {{"id", encode(value.id)}, {"name", value.name}, {"url", encode(value.url)}, {"isRemovable", value.isRemovable}};
}
Json encode(const MonitoredDirectoryLocation& value) {
    return {{"id", value.id}, {"url", encode(value.url)}, {"availability", encode(value.availability)}};
}
// A destination is either a folder or a moment watch. With no folder the watch id is dereferenced
// without a test, so one of the two has to be present. The keys are the ones
// Decoder<LibraryDestination> reads, so printed output can be assigned back.
Json encode(const LibraryDestination& value) {
    if (const auto* folder = value.directoryURL()) return {{"directory", encode(*folder)}};
    return {{"momentWatch", encode(*value.momentWatchID())}};
}
Json encode(const MomentPlaylistEntry& value) { return {{"mediaURL", value.mediaURL}, {"range", encode(value.range)}}; }
// Declared without a body so the container templates see it; the body stands below them. The other
// bare declarations in this stretch serve the same end.
Json encode(const MomentPlaylist& value);
Json encode(const FileItem& value) {
    return {{"id", encode(value.id)}, {"displayName", value.displayName}, {"mediaKind", encode(value.mediaKind)}};
}
Json encode(const FolderSnapshot& value) {
    Json items = Json::array();
    for (const FileItem& item : value.items) items.push_back(encode(item.url));
    return {{"folderURL", encode(value.folderURL)}, {"items", std::move(items)}};
}
Json encode(const FolderItemTags& value);
Json encode(const FolderTagSummary& value) {
    return {{"id", encode(value.id)}, {"name", value.name}, {"files", value.files}, {"moments", value.moments}};
}
Json encode(const BrowserTagMomentsSavedSearch& value) { return {{"text", value.text}, {"scope", encode(value.scope)}}; }
Json encode(const InspectorFolderIntelligenceCapability& value) {
    return {{"id", value.id}, {"title", value.title}, {"enabled", value.enabled}, {"canToggle", value.canToggle}};
}
Json encode(const SearchNavigationEntry& value) {
    return {{"filePath", value.filePath}, {"occurrenceKey", value.occurrenceKey()}};
}
Json encode(const SearchNavigationContext& value);
Json encode(const UserTagTranscriptDecoration& value);
Json encode(const ViewerTagRange& value);
Json encode(const PendingTagRangeStart& value) { return {{"url", encode(value.url)}, {"seconds", value.seconds}}; }
Json encode(const SelectedInspectorMoment& value) {
    return {{"url", encode(value.url)}, {"tagID", encode(value.tagID)}, {"range", encode(value.range)}};
}
Json encode(const BrowserTagRemovalEligibility& value);
Json encode(const PendingTrashRequest& value) { return {{"itemID", value.itemID}, {"url", value.url}}; }
Json encode(const PendingBatchTrashRequest& value);
Json encode(const PendingFolderTrashHandoff& value);
Json encode(const TranscriptionSelectionPreflight& value);
Json encode(const PendingMergeReview& value) { return {{"id", encode(value.id())}, {"title", value.title()}}; }
Json encode(const PendingMediaRenameCollision& value) {
    return {{"item", encode(value.item)}, {"suggestedName", value.suggestedName}};
}
Json encode(const PendingMediaMoveCollision& value) {
    return {{"item", encode(value.item)}, {"suggestedName", value.suggestedName}};
}
Json encode(const FileTransferPresentation& value) {
    // Phase names are picked by position, so the array has to follow the numeric values of the
    // enumeration: value 2 prints "transferring" and 6, the last slot, "failed". Slot 0 holds an
    // empty string. A phase added or moved in the enumeration needs the same change here, since
    // the index is not checked.
    static const char* const phases[] = {"", "preparing", "transferring", "cancelling", "completed", "cancelled", "failed"};
    return {{"id", encode(value.id)},
            {"operation", fileTransferOperationRawValue(value.operation)},
            {"phase", phases[static_cast<int>(value.phase)]},
            {"completedItems", value.completedItems},
            {"totalItems", value.totalItems}};
}
// The mode object carries its kind in every case, and then watchID or storageID only if the mode
// has a definition or an unsupported record. A reader should test for those keys instead of
// expecting null.
Json encode(const MomentWatchBuilderPresentation& value) {
    Json mode = {{"kind", momentWatchBuilderModeName(value.mode.kind())}};
    if (const auto* definition = value.mode.definition()) mode["watchID"] = definition->id().lowercase();
    if (const auto* record = value.mode.unsupportedRecord()) mode["storageID"] = record->storageID;
    return {{"id", encode(value.id)},
            {"mode", std::move(mode)},
            {"initialQuery", value.initialQuery ? Json(*value.initialQuery) : Json()}};
}
Json encode(const FolderLoadFailure& value) {
    return {{"folderURL", encode(value.folderURL)}, {"kind", rawValue(value.kind)},
            {"underlyingDescription", value.underlyingDescription}, {"absence", rawValue(value.absence)},
            {"message", value.message()}};
}
// The viewer states are shared pointers, and an empty one prints as null. A script can thus tell
// that no viewer state is set from a viewer whose flags are all false.
Json encode(const std::shared_ptr<ImageViewerState>& value) {
    if (!value) return nullptr;
    return {{"isImmersive", value->isImmersive()}, {"isZoomedToFit", value->isZoomedToFit()}};
}
// The reason is null unless one is set, and nowPlaying is cut down to whether there is something
// playing, not what it is.
Json encode(const std::shared_ptr<VideoViewerState>& value) {
    if (!value) return nullptr;
    return {{"isAvailable", value->isAvailable()},
            {"unavailableReason", value->unavailableReason() ? Json(*value->unavailableReason()) : Json()},
            {"nowPlaying", bool(value->nowPlaying())},
            {"isPlaying", value->isPlaying()}};
}
Json encode(const std::shared_ptr<AudioViewerState>& value) {
    if (!value) return nullptr;
    return {{"nowPlaying", bool(value->nowPlaying())}, {"isPlaying", value->isPlaying()}};
}
Json encode(const SearchResultFile& value) { return {{"filePath", value.filePath}, {"matchCount", value.matchCount}}; }
// The three optional fields print as null when unset, so the object has the same seven keys for
// each request.
Json encode(const PendingVisualSearchRequest& value) {
    return {{"sourceURL", encode(value.sourceURL)},
            {"mediaKind", encode(value.mediaKind)},
            {"excludingAssetID", value.excludingAssetID ? Json(*value.excludingAssetID) : Json()},
            {"scopeDirectory", encode(value.scopeDirectory)},
            {"returnsFromViewer", value.returnsFromViewer},
            {"imagesOnly", value.imagesOnly},
            {"videoTime", value.videoTime ? Json(*value.videoTime) : Json()}};
}
// The status is a two-way choice: anything other than retrieving prints as "failed". A further
// status would need its own text here.
Json encode(const ViewerRetrievalState& value) {
    return {{"url", encode(value.url)},
            {"status", value.status == ViewerRetrievalState::Status::retrieving ? "retrieving" : "failed"}};
}
Json encode(const FileTypeFacts& value) { return {{"broadKind", encode(value.broadKind)}}; }
Json encode(const DocumentAnchorRequest& value) {
    return {{"sequence", value.sequence}, {"documentURL", encode(value.documentURL)}, {"fragment", value.fragment}};
}
Json encode(const DocumentWebJump& value) {
    return {{"sequence", value.sequence}, {"documentURL", encode(value.documentURL)}, {"fragment", value.fragment}};
}
Json encode(const DocumentReadingStats& value) { return {{"words", value.words}}; }
// The single key names which alternative the variant holds, for instance {"page": 3} or
// {"mediaTime": 12.5}.
Json encode(const DocumentOutline::Target& value) {
    return std::visit(
        [](const auto& target) -> Json {
            using T = std::decay_t<decltype(target)>;
            // The type is tested at compile time because target has a different member in each
            // alternative; an ordinary if would have to compile target.name for all of them. An
            // alternative without a branch falls through to null.
            if constexpr (std::is_same_v<T, DocumentOutline::Anchor>) return {{"anchor", target.name}};
            if constexpr (std::is_same_v<T, DocumentOutline::Page>) return {{"page", target.index}};
            if constexpr (std::is_same_v<T, DocumentOutline::HtmlFragment>) return {{"htmlFragment", target.fragment}};
            if constexpr (std::is_same_v<T, DocumentOutline::MediaTime>) return {{"mediaTime", target.seconds}};
            return nullptr;
        },
        value);
}
Json encode(const DocumentOutline& value);
// Uses the keys that its Decoder reads, with null for an entry without a time, so a printed return
// stack can be given back to a script.
Json encode(const ViewersState::ViewerReturnEntry& value) {
    return {{"sourcePath", value.sourcePath}, {"seconds", value.seconds ? Json(*value.seconds) : Json()}};
}
Json encode(const BrowserTagNavigation& value) {
    return {{"tagID", encode(value.tagID)}, {"folder", value.folder ? Json(*value.folder) : Json()}};
}

// An empty optional becomes null, the same form Decoder<std::optional<T>> turns back into an empty
// one.
template <typename T>
Json encode(const std::optional<T>& value) {
    return value ? encode(*value) : Json();
}
// Keeps the order of the vector; an empty one gives an empty array, not null.
template <typename T>
Json encode(const std::vector<T>& values) {
    Json out = Json::array();
    for (const auto& value : values) out.push_back(encode(value));
    return out;
}
template <typename T>
Json encode(const std::set<T>& values) {
    Json out = Json::array();
    for (const auto& value : values) out.push_back(encode(value));
    return out;
}
// An unordered set has no dependable order, so the elements are encoded first and then sorted. Two
// equal sets therefore print alike, whatever their insertion order or hashing.
template <typename T>
Json encode(const std::unordered_set<T>& values) {
    std::vector<Json> sorted;
    for (const auto& value : values) sorted.push_back(encode(value));
    // Elements may be of any JSON kind, so their serialized text is compared. The order is
    // textual: the numbers 2 and 10 come out as 10, 2.
    std::sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) { return a.dump() < b.dump(); });
    return Json(sorted);
}
// JSON object keys must be strings. A key that encodes to a string, such as a path or UUID, is
// used bare, without quotes; any other is used as its JSON text, so the number 5 becomes "5" and a
// record key becomes a serialized object.
template <typename K>
std::string keyText(const K& key) {
    const Json encoded = encode(key);
    return encoded.is_string() ? encoded.get<std::string>() : encoded.dump();
}
// Keys pass through keyText. Should two different keys give the same text, the later one in map
// order would replace the earlier, so a key's encoding has to stay distinct.
template <typename K, typename V>
Json encode(const std::map<K, V>& values) {
    Json out = Json::object();
    for (const auto& [key, value] : values) out[keyText(key)] = encode(value);
    return out;
}

Json encode(const MomentPlaylist& value) {
    return {{"entries", encode(value.entries())}, {"currentIndex", value.currentIndex()}};
}
// Writes the same four keys that decodeFolderItemTags reads, so a printed value is also valid
// input.
Json encode(const FolderItemTags& value) {
    return {{"wholeFile", encode(value.wholeFile)}, {"ranged", encode(value.ranged)}, {"rangeCount", value.rangeCount},
            {"tagIDs", encode(value.tagIDs)}};
}
Json encode(const SearchNavigationContext& value) { return {{"entries", encode(value.entries)}, {"index", value.index}}; }
Json encode(const UserTagTranscriptDecoration& value) {
    return {{"segmentIndex", value.segmentIndex}, {"snippet", value.snippet}, {"tags", encode(value.tags)}};
}
// The id comes from a method of the range, while interval, tags and tagIDs go through the
// overloads and containers above.
Json encode(const ViewerTagRange& value) {
    return {{"id", value.id()}, {"interval", encode(value.interval)}, {"tags", encode(value.tags)},
            {"tagIDs", encode(value.tagIDs)}};
}
Json encode(const BrowserTagRemovalEligibility& value) {
    return {{"urls", encode(value.urls)},
            {"fileCountWithWholeFileTags", value.fileCountWithWholeFileTags},
            {"wholeFileTagCount", value.wholeFileTagCount},
            {"fileCountWithMoments", value.fileCountWithMoments},
            {"momentCount", value.momentCount},
            {"totalTaggedFileCount", value.totalTaggedFileCount},
            {"distinctTagCount", value.distinctTagCount}};
}
Json encode(const PendingBatchTrashRequest& value) { return {{"items", encode(value.items)}}; }
Json encode(const PendingFolderTrashHandoff& value) {
    return {{"folders", encode(value.folders)}, {"files", encode(value.files)}};
}
Json encode(const TranscriptionSelectionPreflight& value) {
    return {{"eligibleURLs", encode(value.eligibleURLs)}, {"unavailableCount", value.unavailableCount}};
}
// The outline stays a flat list in document order, with nesting expressed only by each entry's
// level. The page count is null where the outline has none.
Json encode(const DocumentOutline& value) {
    Json entries = Json::array();
    for (const auto& entry : value.entries)
        entries.push_back({{"title", entry.title}, {"level", entry.level}, {"target", encode(entry.target)}});
    return {{"entries", std::move(entries)}, {"pageCount", value.pageCount ? Json(*value.pageCount) : Json()}};
}

// ---- Assigning from JSON: the value kinds a script gives. Any other kind
// has no decoder, and its property cannot be assigned from a script.

struct NotAssignable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The fallback for types without a specialization. It has no decode member, only available =
// false, which assigner tests at compile time; the property still compiles and can be read, but
// gets no assigner. To make a type assignable, specialize this with available = true and a decode
// that throws CommandError on bad input.
template <typename T>
struct Decoder {
    static constexpr bool available = false;
};

template <typename T>
T decode(const Json& value) {
    return Decoder<T>::decode(value);
}

// Strict on purpose of type: only true and false pass, while 0, 1 and "true" are refused.
template <>
struct Decoder<bool> {
    static constexpr bool available = true;
    static bool decode(const Json& v) {
        if (!v.is_boolean()) throw CommandError("expected true or false");
        return v.get<bool>();
    }
};
// Accepts whole numbers as well as fractions, so 3 and 3.5 both pass.
template <>
struct Decoder<double> {
    static constexpr bool available = true;
    static double decode(const Json& v) {
        // "nan" reaches the limits as the non-number it names.
        if (v.is_string() && v.get<std::string>() == "nan") return std::numeric_limits<double>::quiet_NaN();
        // Any string other than exactly "nan" ends up here and is refused, including numbers in
        // quotes such as "1.5".
        if (!v.is_number()) throw CommandError("expected a number");
        return v.get<double>();
    }
};
// Negative values pass, but a number written with a fraction does not: 3 is accepted, 3.0 is
// refused because it is held as floating point.
template <>
struct Decoder<std::int64_t> {
    static constexpr bool available = true;
    static std::int64_t decode(const Json& v) {
        if (!v.is_number_integer()) throw CommandError("expected a whole number");
        return v.get<std::int64_t>();
    }
};
// Tests for the unsigned kind, so -1 is refused here instead of wrapping round to a huge value.
template <>
struct Decoder<std::uint64_t> {
    static constexpr bool available = true;
    static std::uint64_t decode(const Json& v) {
        if (!v.is_number_unsigned()) throw CommandError("expected a whole number of 0 or more");
        return v.get<std::uint64_t>();
    }
};
template <>
struct Decoder<std::string> {
    static constexpr bool available = true;
    static std::string decode(const Json& v) {
        if (!v.is_string()) throw CommandError("expected a string");
        return v.get<std::string>();
    }
};
// Borrows the string decoder and its error text. The path is taken as written: it is neither made
// absolute nor checked for existence.
template <>
struct Decoder<std::filesystem::path> {
    static constexpr bool available = true;
    static std::filesystem::path decode(const Json& v) { return Decoder<std::string>::decode(v); }
};
// Two errors are possible: "expected a string" for another JSON kind, and "expected a UUID" for
// text that does not parse.
template <>
struct Decoder<Uuid> {
    static constexpr bool available = true;
    static Uuid decode(const Json& v) {
        auto id = Uuid::parse(Decoder<std::string>::decode(v));
        if (!id) throw CommandError("expected a UUID");
        return *id;
    }
};
// An enumeration by the name it is stored under.
template <typename E, typename FromRaw>
E decodeEnum(const Json& v, FromRaw fromRaw) {
    // The value must be a string first; fromRaw then returns an optional, and an empty one becomes
    // an error that quotes the text given, so a misspelt case shows up in the script's output.
    const std::string raw = Decoder<std::string>::decode(v);
    if (auto value = fromRaw(raw)) return *value;
    throw CommandError("\"" + raw + "\" is no case of the enumeration");
}
// Partial specialization by concept, the counterpart of the encode template for the same
// enumerations: what that prints, this is meant to read. The lambda fixes E, so that decodeEnum
// receives a plain callable taking only the text.
template <ChoiceEnumeration E>
struct Decoder<E> {
    static constexpr bool available = true;
    static E decode(const Json& v) { return decodeEnum<E>(v, [](std::string_view raw) { return fromRawValue<E>(raw); }); }
};
template <PaneVisibility V>
struct Decoder<V> {
    static constexpr bool available = true;
    static V decode(const Json& v) {
        return decodeEnum<V>(v, [](std::string_view raw) { return paneVisibilityFromRaw<V>(raw); });
    }
};
template <>
struct Decoder<VisualSearchResultSort> {
    static constexpr bool available = true;
    static VisualSearchResultSort decode(const Json& v) {
        return decodeEnum<VisualSearchResultSort>(v, visualSearchResultSortFromRaw);
    }
};
template <>
struct Decoder<SearchMatchType> {
    static constexpr bool available = true;
    static SearchMatchType decode(const Json& v) { return decodeEnum<SearchMatchType>(v, searchMatchTypeFromRaw); }
};
// Finds the mode by encoding each candidate and comparing the names, so reading and writing share
// one set of names.
template <>
struct Decoder<ViewerMode> {
    static constexpr bool available = true;
    static ViewerMode decode(const Json& v) {
        return decodeEnum<ViewerMode>(v, [](std::string_view raw) -> std::optional<ViewerMode> {
            // Only the modes in this list can be assigned. A mode added to the enumeration prints
            // at once but is refused here until it is listed too.
            for (ViewerMode mode : {ViewerMode::browser, ViewerMode::image, ViewerMode::video, ViewerMode::audio,
                                    ViewerMode::document, ViewerMode::filePreview})
                if (encode(mode) == raw) return mode;
            return std::nullopt;
        });
    }
};
// Takes a plain string and lets fromURL fill in the rest. This differs from the printed form,
// which is an object with name, url and iconName; that object is refused as not being a string.
template <>
struct Decoder<FavoriteLocation> {
    static constexpr bool available = true;
    static FavoriteLocation decode(const Json& v) { return FavoriteLocation::fromURL(Decoder<std::string>::decode(v)); }
};
template <>
struct Decoder<LibraryDestination> {
    static constexpr bool available = true;
    static LibraryDestination decode(const Json& v) {
        // The folder key is tested first, so an object with both keys becomes a directory and its
        // momentWatch is ignored.
        if (v.is_object() && v.contains("directory"))
            return LibraryDestination::directory(Decoder<std::string>::decode(v.at("directory")));
        if (v.is_object() && v.contains("momentWatch"))
            return LibraryDestination::momentWatch(Decoder<Uuid>::decode(v.at("momentWatch")));
        throw CommandError("expected {\"directory\": PATH} or {\"momentWatch\": UUID}");
    }
};
// The path is required, the time is not: {"sourcePath": "/a.mp4"} and the same with "seconds":
// null both give an entry without a time, while a "seconds" of another wrong kind still throws.
template <>
struct Decoder<ViewersState::ViewerReturnEntry> {
    static constexpr bool available = true;
    static ViewersState::ViewerReturnEntry decode(const Json& v) {
        if (!v.is_object() || !v.contains("sourcePath")) throw CommandError("expected {\"sourcePath\": PATH, \"seconds\": N}");
        ViewersState::ViewerReturnEntry entry{Decoder<std::string>::decode(v.at("sourcePath")), std::nullopt};
        if (v.contains("seconds") && !v.at("seconds").is_null()) entry.seconds = Decoder<double>::decode(v.at("seconds"));
        return entry;
    }
};
// Hands over to the free function below, so property assignments and outside callers accept the
// same shape.
template <>
struct Decoder<FolderItemTags> {
    static constexpr bool available = true;
    static FolderItemTags decode(const Json& v) { return decodeFolderItemTags(v); }
};
// Assignable just when the wrapped type is. Null is caught before the inner decoder runs, so it
// clears the property instead of raising that decoder's type error.
template <typename T>
struct Decoder<std::optional<T>> {
    static constexpr bool available = Decoder<T>::available;
    static std::optional<T> decode(const Json& v) {
        if (v.is_null()) return std::nullopt;
        return Decoder<T>::decode(v);
    }
};
// All or nothing: an element that fails to decode throws out of the loop, and the partly filled
// vector is dropped.
template <typename T>
struct Decoder<std::vector<T>> {
    static constexpr bool available = Decoder<T>::available;
    static std::vector<T> decode(const Json& v) {
        if (!v.is_array()) throw CommandError("expected an array");
        std::vector<T> out;
        for (const Json& element : v) out.push_back(Decoder<T>::decode(element));
        return out;
    }
};
// Goes through the vector decoder for its array check and element errors. Duplicates are accepted
// and collapse: ["a", "a", "b"] gives a set of two.
template <typename T>
struct Decoder<std::set<T>> {
    static constexpr bool available = Decoder<T>::available;
    static std::set<T> decode(const Json& v) {
        const auto elements = Decoder<std::vector<T>>::decode(v);
        return std::set<T>(elements.begin(), elements.end());
    }
};

// Only maps keyed by std::string are covered. Other key types print through keyText but fall to
// the unavailable fallback, since nothing here turns key text back into them.
template <typename V>
struct Decoder<std::map<std::string, V>> {
    static constexpr bool available = Decoder<V>::available;
    static std::map<std::string, V> decode(const Json& v) {
        if (!v.is_object()) throw CommandError("expected an object");
        std::map<std::string, V> out;
        for (const auto& [key, element] : v.items()) out.emplace(key, Decoder<V>::decode(element));
        return out;
    }
};

// The setter may be a base's (the state's forwarders to its areas).
template <typename Owner, typename Base, typename T>
    requires std::derived_from<Owner, Base>
std::function<void(AppState&, const Json&)> assigner(Owner& (*owner)(AppState&), void (Base::*setter)(T)) {
    using Value = std::decay_t<T>;
    // Decay strips the reference and const from the setter's parameter, so a setter taking const
    // std::vector<T>& finds Decoder<std::vector<T>>. Decoding happens before the setter is
    // entered, so bad JSON throws with the property unchanged. Without a decoder the result is an
    // empty std::function, which must be tested before it is called.
    if constexpr (Decoder<Value>::available)
        return [owner, setter](AppState& state, const Json& value) {
            (owner(state).*setter)(Decoder<Value>::decode(value));
        };
    else
        return {};
}

// These pairs are reached by pasted names: the property macro builds desktopOf and desktopSource
// from the area word desktop. A new area needs both functions under that pattern, and the word
// must also be the accessor on AppState.
DesktopState& desktopOf(AppState& state) { return state.desktop(); }
// Returns the same object as its partner, seen as the base that sends the signals. Its address
// serves as the area's identity in the lookups below, so it must refer to the living object and
// not to a copy.
const ObservableObject& desktopSource(const AppState& state) { return state.desktop(); }
WindowState& windowOf(AppState& state) { return state.window(); }
const ObservableObject& windowSource(const AppState& state) { return state.window(); }
ViewersState& viewersOf(AppState& state) { return state.viewers(); }
const ObservableObject& viewersSource(const AppState& state) { return state.viewers(); }
BrowserState& browserOf(AppState& state) { return state.browser(); }
const ObservableObject& browserSource(const AppState& state) { return state.browser(); }
LocationsState& locationsOf(AppState& state) { return state.locations(); }
const ObservableObject& locationsSource(const AppState& state) { return state.locations(); }
MergeState& mergeOf(AppState& state) { return state.merge(); }
const ObservableObject& mergeSource(const AppState& state) { return state.merge(); }
MomentWatchesState& watchesOf(AppState& state) { return state.watches(); }
const ObservableObject& watchesSource(const AppState& state) { return state.watches(); }
IntelligenceState& intelligenceOf(AppState& state) { return state.intelligence(); }
const ObservableObject& intelligenceSource(const AppState& state) { return state.intelligence(); }
TagsState& tagsOf(AppState& state) { return state.tags(); }
const ObservableObject& tagsSource(const AppState& state) { return state.tags(); }
FileActionsState& fileActionsOf(AppState& state) { return state.fileActions(); }
const ObservableObject& fileActionsSource(const AppState& state) { return state.fileActions(); }
SearchState& searchOf(AppState& state) { return state.search(); }
const ObservableObject& searchSource(const AppState& state) { return state.search(); }
// The search query and the folder tags are areas of their own here, apart from search and tags,
// because they are separate observable objects with their own ids.
SearchQuery& queryOf(AppState& state) { return state.query(); }
FolderTagsModel& folderTagsOf(AppState& state) { return state.folderTags(); }
const ObservableObject& folderTagsSource(const AppState& state) { return state.folderTags(); }
const ObservableObject& querySource(const AppState& state) { return state.query(); }

}  // namespace

// A property of an area (its accessor, class and ids).
#define AREA_PROPERTY_NAMED(printed, area, Area, Ids, name, setter)                                 \
    AppStatePropertyEntry{printed, &area##Source, Ids::name,                                        \
                          [](const AppState& s) { return encode(s.area().name()); },                \
                          assigner(&area##Of, &Area::setter)}
// One word does triple duty: it is the printed name, the id inside Ids and the getter on the area.
// Where the printed name has to differ, use the NAMED form, which takes it separately.
#define AREA_PROPERTY(area, Area, Ids, name, setter) AREA_PROPERTY_NAMED(#name, area, Area, Ids, name, setter)
// Each of these shorthands fixes an area word, its class and its id set, leaving only the name and
// setter to the row. A getter or id that does not exist under that name fails to compile.
#define DESKTOP_PROPERTY(name, setter) AREA_PROPERTY(desktop, DesktopState, DesktopProperty, name, setter)
#define WINDOW_PROPERTY(name, setter) AREA_PROPERTY(window, WindowState, WindowProperty, name, setter)
#define VIEWERS_PROPERTY(name, setter) AREA_PROPERTY(viewers, ViewersState, ViewersProperty, name, setter)
#define BROWSER_PROPERTY(name, setter) AREA_PROPERTY(browser, BrowserState, BrowserProperty, name, setter)
#define SEARCH_PROPERTY(name, setter) AREA_PROPERTY(search, SearchState, SearchProperty, name, setter)
#define QUERY_PROPERTY(name, setter) AREA_PROPERTY(query, SearchQuery, SearchQueryProperty, name, setter)
#define FOLDER_TAGS_PROPERTY(name, setter) AREA_PROPERTY(folderTags, FolderTagsModel, FolderTagsProperty, name, setter)
#define LOCATIONS_PROPERTY(name, setter) AREA_PROPERTY(locations, LocationsState, LocationsProperty, name, setter)
#define MERGE_PROPERTY(name, setter) AREA_PROPERTY(merge, MergeState, MergeProperty, name, setter)
#define WATCHES_PROPERTY(name, setter) AREA_PROPERTY(watches, MomentWatchesState, MomentWatchesProperty, name, setter)
#define INTELLIGENCE_PROPERTY(name, setter)                                                         \
    AREA_PROPERTY(intelligence, IntelligenceState, IntelligenceProperty, name, setter)
#define TAGS_PROPERTY(name, setter) AREA_PROPERTY(tags, TagsState, TagsProperty, name, setter)
// For a property without a setter to name: the assigner is left empty, which looks to a caller
// just like a property whose type has no decoder.
#define TAGS_READ_ONLY(name)                                                                        \
    AppStatePropertyEntry{#name, &tagsSource, TagsProperty::name,                                   \
                          [](const AppState& s) { return encode(s.tags().name()); }, {}}
#define FILE_ACTIONS_PROPERTY(name, setter)                                                         \
    AREA_PROPERTY(fileActions, FileActionsState, FileActionsProperty, name, setter)
#define FILE_ACTIONS_READ_ONLY(name)                                                                \
    AppStatePropertyEntry{#name, &fileActionsSource, FileActionsProperty::name,                     \
                          [](const AppState& s) { return encode(s.fileActions().name()); }, {}}

// Built on the first call and then shared. Rows hold functions that take the state as an argument,
// not references to one, so the same table serves any AppState. A new property becomes visible to
// reading, assigning and observing by gaining a row here. In one row the names differ:
// "finderActionErrorMessage" reads and sets fileManagerActionErrorMessage.
const std::vector<AppStatePropertyEntry>& appStateProperties() {
    static const std::vector<AppStatePropertyEntry> table{
        LOCATIONS_PROPERTY(favorites, setFavorites),
        LOCATIONS_PROPERTY(unavailableFavoritePaths, setUnavailableFavoritePaths),
        LOCATIONS_PROPERTY(mountedLocations, setMountedLocations),
        LOCATIONS_PROPERTY(monitoredDirectories, setMonitoredDirectories),
        LOCATIONS_PROPERTY(currentFolder, setCurrentFolder),
        LOCATIONS_PROPERTY(libraryDestination, setLibraryDestination),
        WATCHES_PROPERTY(selectedMomentID, setSelectedMomentID),
        WATCHES_PROPERTY(selectedMomentIDs, setSelectedMomentIDs),
        WATCHES_PROPERTY(momentPlaylist, setMomentPlaylist),
        WATCHES_PROPERTY(collapsedMomentSourceIDsByWatch, setCollapsedMomentSourceIDsByWatch),
        BROWSER_PROPERTY(folderSnapshot, setFolderSnapshot),
        FOLDER_TAGS_PROPERTY(folderTags, setFolderTags),
        FOLDER_TAGS_PROPERTY(folderTagSummaries, setFolderTagSummaries),
        FOLDER_TAGS_PROPERTY(browserTagFilter, setBrowserTagFilter),
        FOLDER_TAGS_PROPERTY(browserTagMomentsSavedSearch, setBrowserTagMomentsSavedSearch),
        BROWSER_PROPERTY(selectedItemID, setSelectedItemID),
        BROWSER_PROPERTY(selectedItemIDs, setSelectedItemIDs),
        BROWSER_PROPERTY(browserMode, setBrowserMode),
        BROWSER_PROPERTY(browserItemsRevision, setBrowserItemsRevision),
        BROWSER_PROPERTY(browserSort, setBrowserSort),
        BROWSER_PROPERTY(sortReversed, setSortReversed),
        BROWSER_PROPERTY(visualSearchResultSort, setVisualSearchResultSort),
        BROWSER_PROPERTY(visualSearchSortReversed, setVisualSearchSortReversed),
        BROWSER_PROPERTY(mediaFilters, setMediaFilters),
        VIEWERS_PROPERTY(viewerMode, setViewerMode),
        BROWSER_PROPERTY(browserReturnToken, setBrowserReturnToken),
        WINDOW_PROPERTY(sidebarVisibility, setSidebarVisibility),
        WINDOW_PROPERTY(isFavoritesLibrarySectionExpanded, setFavoritesLibrarySectionExpanded),
        WINDOW_PROPERTY(isMonitoredLibrarySectionExpanded, setMonitoredLibrarySectionExpanded),
        WINDOW_PROPERTY(isMomentWatchesLibrarySectionExpanded, setMomentWatchesLibrarySectionExpanded),
        WINDOW_PROPERTY(isLocationsLibrarySectionExpanded, setLocationsLibrarySectionExpanded),
        WINDOW_PROPERTY(isCurrentLibrarySectionExpanded, setCurrentLibrarySectionExpanded),
        WINDOW_PROPERTY(inspectorVisibility, setInspectorVisibility),
        WINDOW_PROPERTY(inspectorPreferredWidth, setInspectorPreferredWidth),
        WINDOW_PROPERTY(isInspectorInfoExpanded, setInspectorInfoExpanded),
        WINDOW_PROPERTY(isInspectorIntelligenceExpanded, setInspectorIntelligenceExpanded),
        WINDOW_PROPERTY(isInspectorOutlineExpanded, setInspectorOutlineExpanded),
        WINDOW_PROPERTY(isInspectorViewerExpanded, setInspectorViewerExpanded),
        WINDOW_PROPERTY(isInspectorProvenanceExpanded, setInspectorProvenanceExpanded),
        WINDOW_PROPERTY(isInspectorOutputExpanded, setInspectorOutputExpanded),
        INTELLIGENCE_PROPERTY(inspectorFolderIntelligenceCapabilities, setInspectorFolderIntelligenceCapabilities),
        WINDOW_PROPERTY(paneLayoutTier, setPaneLayoutTier),
        WINDOW_PROPERTY(effectivePaneOverlays, setEffectivePaneOverlays),
        WINDOW_PROPERTY(mostRecentlyFocusedPane, setMostRecentlyFocusedPane),
        QUERY_PROPERTY(searchText, setSearchText),
        WATCHES_PROPERTY(momentSourceSearchText, setMomentSourceSearchText),
        QUERY_PROPERTY(searchScope, setSearchScope),
        QUERY_PROPERTY(browserSearchFocusRequest, setBrowserSearchFocusRequest),
        QUERY_PROPERTY(acknowledgedBrowserSearchFocusRequest, setAcknowledgedBrowserSearchFocusRequest),
        SEARCH_PROPERTY(searchNavigation, setSearchNavigation),
        SEARCH_PROPERTY(tagMatchTranscriptPath, setTagMatchTranscriptPath),
        SEARCH_PROPERTY(tagMatchTranscriptRows, setTagMatchTranscriptRows),
        TAGS_PROPERTY(viewerTagRanges, setViewerTagRanges),
        TAGS_PROPERTY(viewerTagRangesURL, setViewerTagRangesURL),
        TAGS_PROPERTY(pendingTagRangeStart, setPendingTagRangeStart),
        TAGS_PROPERTY(selectedInspectorMoment, setSelectedInspectorMoment),
        TAGS_PROPERTY(pendingTagAndMomentRemoval, setPendingTagAndMomentRemoval),
        TAGS_PROPERTY(isManageTagsPresented, setManageTagsPresented),
        TAGS_PROPERTY(manageTagsInitialFilter, setManageTagsInitialFilter),
        SEARCH_PROPERTY(selectedSearchMatchID, setSelectedSearchMatchID),
        SEARCH_PROPERTY(selectedSearchMatchIDs, setSelectedSearchMatchIDs),
        INTELLIGENCE_PROPERTY(isRestoringFolderIntelligence, setRestoringFolderIntelligence),
        BROWSER_PROPERTY(isLoadingFolder, setLoadingFolder),
        BROWSER_PROPERTY(pendingFolderURL, setPendingFolderURL),
        BROWSER_PROPERTY(isEnrichingMetadata, setEnrichingMetadata),
        FILE_ACTIONS_PROPERTY(isDeletingItem, setDeletingItem),
        FILE_ACTIONS_PROPERTY(pendingTrashRequest, setPendingTrashRequest),
        FILE_ACTIONS_PROPERTY(pendingBatchTrashRequest, setPendingBatchTrashRequest),
        FILE_ACTIONS_PROPERTY(pendingFolderTrashHandoff, setPendingFolderTrashHandoff),
        INTELLIGENCE_PROPERTY(pendingTranscriptionEnableDirectory, setPendingTranscriptionEnableDirectory),
        INTELLIGENCE_PROPERTY(pendingExplicitTranscription, setPendingExplicitTranscription),
        WATCHES_PROPERTY(pendingMomentWatchDeletionID, setPendingMomentWatchDeletionID),
        WATCHES_PROPERTY(pendingUnsupportedMomentWatchDeletionID, setPendingUnsupportedMomentWatchDeletionID),
        MERGE_PROPERTY(pendingMergeReview, setPendingMergeReview),
        MERGE_PROPERTY(mergePreparationMessage, setMergePreparationMessage),
        WATCHES_PROPERTY(isMomentWatchRenamePresented, setMomentWatchRenamePresented),
        WATCHES_PROPERTY(renamingMomentWatchID, setRenamingMomentWatchID),
        WATCHES_PROPERTY(momentWatchRenameDraft, setMomentWatchRenameDraft),
        FILE_ACTIONS_PROPERTY(isMediaRenamePresented, setMediaRenamePresented),
        FILE_ACTIONS_PROPERTY(renamingMediaItem, setRenamingMediaItem),
        FILE_ACTIONS_PROPERTY(mediaRenameDraft, setMediaRenameDraft),
        FILE_ACTIONS_PROPERTY(pendingMediaRenameCollision, setPendingMediaRenameCollision),
        FILE_ACTIONS_PROPERTY(renameErrorMessage, setRenameErrorMessage),
        FILE_ACTIONS_PROPERTY(moveErrorMessage, setMoveErrorMessage),
        FILE_ACTIONS_PROPERTY(browserDropFeedback, setBrowserDropFeedback),
        FILE_ACTIONS_PROPERTY(pendingMediaMoveCollision, setPendingMediaMoveCollision),
        FILE_ACTIONS_READ_ONLY(fileTransferPresentation),
        AREA_PROPERTY_NAMED("finderActionErrorMessage", desktop, DesktopState, DesktopProperty,
                            fileManagerActionErrorMessage, setFileManagerActionErrorMessage),
        WATCHES_PROPERTY(momentWatchBuilderPresentation, setMomentWatchBuilderPresentation),
        WATCHES_PROPERTY(momentWatchBackupMessage, setMomentWatchBackupMessage),
        DESKTOP_PROPERTY(lastErrorMessage, setLastErrorMessage),
        WINDOW_PROPERTY(jobsPresentationRequest, setJobsPresentationRequest),
        DESKTOP_PROPERTY(isLiveTextEnabled, setLiveTextEnabled),
        BROWSER_PROPERTY(folderLoadFailure, setFolderLoadFailure),
        LOCATIONS_PROPERTY(unavailableRestorationURL, setUnavailableRestorationURL),
        LOCATIONS_PROPERTY(recentLocations, setRecentLocations),
        LOCATIONS_PROPERTY(commandRecentLocations, setCommandRecentLocations),
        VIEWERS_PROPERTY(imageViewerState, setImageViewerState),
        VIEWERS_PROPERTY(videoViewerState, setVideoViewerState),
        VIEWERS_PROPERTY(audioViewerState, setAudioViewerState),
        SEARCH_PROPERTY(unifiedFilesLoading, setUnifiedFilesLoading),
        SEARCH_PROPERTY(unifiedFileResults, setUnifiedFileResults),
        SEARCH_PROPERTY(visualDropImagesOnly, setVisualDropImagesOnly),
        SEARCH_PROPERTY(unifiedTagStatus, setUnifiedTagStatus),
        SEARCH_PROPERTY(unifiedSearchFilter, setUnifiedSearchFilter),
        SEARCH_PROPERTY(collapsedUnifiedSearchGroups, setCollapsedUnifiedSearchGroups),
        SEARCH_PROPERTY(visualSearchEnabledDirectories, setVisualSearchEnabledDirectories),
        SEARCH_PROPERTY(pendingVisualSearchEnableDirectory, setPendingVisualSearchEnableDirectory),
        SEARCH_PROPERTY(pendingVisualSearchRequest, setPendingVisualSearchRequest),
        DESKTOP_PROPERTY(isDemoStudioPreparationComplete, setDemoStudioPreparationComplete),
        WINDOW_PROPERTY(transcriptSidebarVisibility, setTranscriptSidebarVisibility),
        WINDOW_PROPERTY(isSettingsPresented, setSettingsPresented),
        WINDOW_PROPERTY(settingsPresentationRequest, setSettingsPresentationRequest),
        WINDOW_PROPERTY(settingsDismissRequest, setSettingsDismissRequest),
        WINDOW_PROPERTY(semanticSearchEnabled, setSemanticSearchEnabled),
        WINDOW_PROPERTY(selectedSettingsPanel, setSelectedSettingsPanel),
        VIEWERS_PROPERTY(viewerRetrievalState, setViewerRetrievalState),
        BROWSER_PROPERTY(inspectedTypeFactsByPath, setInspectedTypeFactsByPath),
        VIEWERS_PROPERTY(detachedViewerItem, setDetachedViewerItem),
        VIEWERS_PROPERTY(documentAnchorRequest, setDocumentAnchorRequest),
        VIEWERS_PROPERTY(documentAnchorRequestSequence, setDocumentAnchorRequestSequence),
        VIEWERS_PROPERTY(documentOutline, setDocumentOutline),
        VIEWERS_PROPERTY(documentOutlineCurrent, setDocumentOutlineCurrent),
        VIEWERS_PROPERTY(documentReadingStats, setDocumentReadingStats),
        VIEWERS_PROPERTY(pendingOutlineTarget, setPendingOutlineTarget),
        VIEWERS_PROPERTY(documentWebJump, setDocumentWebJump),
        VIEWERS_PROPERTY(documentWebJumpSequence, setDocumentWebJumpSequence),
        WINDOW_PROPERTY(isInspectorPagesExpanded, setInspectorPagesExpanded),
        VIEWERS_PROPERTY(mediaChapters, setMediaChapters),
        VIEWERS_PROPERTY(documentTextSize, setDocumentTextSize),
        VIEWERS_PROPERTY(rawDocumentRenderers, setRawDocumentRenderers),
        VIEWERS_PROPERTY(viewerReturnStack, setViewerReturnStack),
        TAGS_READ_ONLY(browserTagNavigation),
    };
    return table;
}

#undef READ_ONLY
#undef AREA_PROPERTY
#undef WINDOW_PROPERTY
#undef LOCATIONS_PROPERTY
#undef WATCHES_PROPERTY
#undef TAGS_PROPERTY
#undef TAGS_READ_ONLY
#undef FILE_ACTIONS_PROPERTY
#undef FILE_ACTIONS_READ_ONLY

// Builds the tags from whichever of the four keys are present. A missing key leaves the member as
// constructed, so {"wholeFile": ["red"]} is enough; a key that is present must have the right
// type, and null does not count as missing. Unknown keys are ignored.
FolderItemTags decodeFolderItemTags(const Json& v) {
    if (!v.is_object()) throw CommandError("a file's tags are {\"wholeFile\": [NAME...], \"ranged\": [NAME...], "
                                           "\"rangeCount\": N, \"tagIDs\": [UUID...]}");
    FolderItemTags tags;
    if (v.contains("wholeFile")) tags.wholeFile = Decoder<std::vector<std::string>>::decode(v.at("wholeFile"));
    if (v.contains("ranged")) tags.ranged = Decoder<std::vector<std::string>>::decode(v.at("ranged"));
    // Taken as given and not checked against the ranged names, so a script can set a count that
    // differs from their number.
    if (v.contains("rangeCount")) tags.rangeCount = Decoder<std::int64_t>::decode(v.at("rangeCount"));
    if (v.contains("tagIDs")) tags.tagIDs = Decoder<std::set<Uuid>>::decode(v.at("tagIDs"));
    return tags;
}

// The encode overloads live in an unnamed namespace, so other translation units reach them through
// named functions like this one.
Json encodeFileItem(const FileItem& item) { return encode(item); }

// Compares whole names, case included, in table order, and gives null for an unknown name, which
// callers must test. The pointer stays good for the life of the process, because the table is
// static and const.
const AppStatePropertyEntry* appStateProperty(std::string_view name) {
    for (const auto& entry : appStateProperties())
        if (name == entry.name) return &entry;
    return nullptr;
}

// Turns a signal's id back into a name. The source's address is compared along with the id because
// each area has its own id set, and equal ids in two areas must not be confused. An id without a
// row gives an empty string, never null.
const char* appStatePropertyName(const AppState& state, const ObservableObject& source, PropertyId id) {
    for (const auto& entry : appStateProperties())
        if (entry.id == id && &entry.source(state) == &source) return entry.name;
    return "";
}

// Connects the callbacks once per observable object, not once per property. The connections end
// when context is destroyed. The lambdas hold state by reference and read it on each signal, so
// the state has to outlive them.
void observeAppStateProperties(AppState& state, QObject* context, std::function<void(const char* name)> changed,
                               std::function<void(const char* name)> followUp) {
    std::vector<const ObservableObject*> sources;
    for (const auto& entry : appStateProperties()) {
        const ObservableObject* source = &entry.source(state);
        // Many rows share a source. Without this test the two merge rows would make two
        // connections, and each change in that area would be reported twice.
        if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
    }
    for (const ObservableObject* source : sources) {
        // An empty callback is never connected, so a caller may pass only the one it needs. A
        // changed property that has no row still reaches the callback, with an empty name.
        if (changed)
            QObject::connect(source, &ObservableObject::changed, context, [&state, source, changed](PropertyId id) {
                changed(appStatePropertyName(state, *source, id));
            });
        // A separate signal with its own callback, so an observer can tell the change itself from
        // the follow-up that ran for it.
        if (followUp)
            QObject::connect(
                source, &ObservableObject::followUpRan, context,
                [&state, source, followUp](PropertyId id) { followUp(appStatePropertyName(state, *source, id)); });
    }
}

// Calls every reader once, including those of read-only rows, and keys the results by printed
// name. Two rows with the same printed name would leave only the later value, so names in the
// table have to be unique.
Json appStatePropertiesJson(const AppState& state) {
    Json out = Json::object();
    for (const auto& entry : appStateProperties()) out[entry.name] = entry.read(state);
    return out;
}

// ---- Operations

namespace {

// A function-local static is constructed on first use, so a registration that runs during static
// initialization finds a ready table whatever the order of the translation units.
std::map<std::string, AppStateOperationEntry>& operationTable() {
    static std::map<std::string, AppStateOperationEntry> table;
    return table;
}

}  // namespace

// Registering a name again replaces the earlier summary and function without an error, so the last
// registration wins.
void registerAppStateOperation(std::string name, std::string summary, AppStateOperation run) {
    operationTable().insert_or_assign(std::move(name), AppStateOperationEntry{std::move(summary), std::move(run)});
}

// Returns the live table, not a copy: operations registered later appear through the same
// reference, in name order.
const std::map<std::string, AppStateOperationEntry>& appStateOperations() { return operationTable(); }

// Takes details by value, adds the two keys and moves the result onto the log, leaving the
// caller's object alone. "service" and "call" are written last, so they replace any entries of
// those names in details. The method is const, yet the log grows with each call.
void AppStateScript::record(const std::string& service, const std::string& call, Json details) const {
    details["service"] = service;
    details["call"] = call;
    serviceCalls.push_back(std::move(details));
}

// Returns true as soon as done() holds and false once the time is up. Event handlers run inside
// this call, so state may change under the caller while it waits.
bool AppStateScript::waitUntil(const std::function<bool()>& done, int milliseconds) const {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0 and without handling any events. It is also tested once more after each round,
    // before the time can run out.
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        // Delivers pending events on this thread, which queued signals and timers need in order to
        // make done() true. The 20 bounds one round in milliseconds, but a single slow handler can
        // still run past it, so the whole wait may exceed its limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Keeps the loop from spinning at full load when there are no events, and gives worker
        // threads time to run.
        QThread::msleep(1);
    }
    return true;
}

// Like encodeFileItem, these two open a single overload to other translation units and add nothing
// to its result.
Json encodeViewerMode(ViewerMode mode) { return encode(mode); }
Json encodeTagRemovalEligibility(const BrowserTagRemovalEligibility& eligibility) { return encode(eligibility); }

}  // namespace tovrin::dev
