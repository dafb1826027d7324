// A selection, destination and viewer described in JSON, and what the
// inspector would show for it: the ordered sections with their flags and the
// texts of the computed rows. The form tovrin-dev reads:
//
//   {"destination": "folder" | "watch", "viewerMode": "browser" | "image" | "video" | "audio" | "document" | "filePreview",
//    "items": [{"name": "a.mov", "kind": "video", "size": 120}],  // the selected items ("kind" "folder" for a folder)
//    "focused": 0,                                              // the item in focus (the only one by default)
//    "documentOutline": {"entries": 3, "pageCount": 12}, "chapters": [0, 11.96, 30], "currentTime": 12,
//    "provenance": true,
//    "watch": {"name": "N", "query": "Q", "scopes": 1, "freshness": "current", "summary": {"moments": 3, "files": 2},
//              "matches": [{"mediaPath": "/m/a.mov", "start": 65, "end": 3725, "wholeFile": false,
//                           "evidence": [{"source": "userTag" | "transcriptSegment", "summary": "S"}],
//                           "firstObservedAt": "2026-01-02T03:04:05Z"}],
//              "selected": [0], "focused": 0}}
#include "Tovrin/appstate/inspector_section_contents.h"
#include "Tovrin/appstate/inspector_sections.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace tovrin {

namespace {

using json::DecodingError;

// Reports a description that does not read as json::DecodingError, the error the header promises.
// The noreturn attribute matters: viewerModeNamed, freshnessNamed, targetOf and the catch branch
// of read end in this call and have no return after it, so refuse must keep throwing on every
// path.
[[noreturn]] void refuse(const std::string& what) { throw DecodingError(what); }

// Looks a key up without inserting it and returns a pointer into object, which therefore has to
// outlive the result. Null means the key is absent. A key present with a JSON null gives a
// non-null pointer, so "name": null is refused by readText and does not fall back to the default.
const Json* member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// Reads an optional value: the fallback stands in only for an absent key, while a present value
// that get cannot convert is refused. The JSON library's own exception is turned into
// DecodingError here, so callers see one kind of error for a bad description.
template <typename T>
T read(const Json& object, const char* name, T fallback) {
    const Json* value = member(object, name);
    if (!value) return fallback;
    try {
        return value->get<T>();
    } catch (const Json::exception&) {
        refuse(std::string("\"") + name + "\" has the wrong type");
    }
}

std::string readText(const Json& object, const char* name, std::string fallback = {}) {
    const Json* value = member(object, name);
    if (!value) return fallback;
    if (!value->is_string()) refuse(std::string("\"") + name + "\" must be a string");
    return value->get<std::string>();
}

double readNumber(const Json& object, const char* name, double fallback) {
    const Json* value = member(object, name);
    if (!value) return fallback;
    if (!value->is_number()) refuse(std::string("\"") + name + "\" must be a number");
    return value->get<double>();
}

// Returns a reference into the description, or to one shared empty array when the key is absent,
// so callers can loop over the result without a null check. The static array gives that reference
// something that outlives the call; a local one would dangle.
const Json& readArray(const Json& object, const char* name) {
    static const Json empty = Json::array();
    const Json* value = member(object, name);
    if (!value) return empty;
    if (!value->is_array()) refuse(std::string("\"") + name + "\" must be an array");
    return *value;
}

// Accepts integers from 0 up to count - 1, so callers can pass the result straight to at(). The
// sign is tested before the unsigned comparison, because -1 read as unsigned would be a huge
// number and not a recognisable negative. With a count of 3, index 2 passes and 3 is refused; with
// an empty list no index passes.
std::size_t readIndex(const Json& value, std::size_t count, const char* what) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::uint64_t>() >= count)
        refuse(std::string(what) + " must index the list");
    return value.get<std::size_t>();
}

// Matches the mode by its exact, case-sensitive name. A new ViewerMode needs its entry here and
// the array size raised, otherwise descriptions that name it are refused.
ViewerMode viewerModeNamed(const std::string& name) {
    static constexpr std::array<std::pair<const char*, ViewerMode>, 6> kModes{{
        {"browser", ViewerMode::browser},
        {"image", ViewerMode::image},
        {"video", ViewerMode::video},
        {"audio", ViewerMode::audio},
        {"document", ViewerMode::document},
        {"filePreview", ViewerMode::filePreview},
    }};
    for (const auto& [text, mode] : kModes)
        if (name == text) return mode;
    refuse("unknown viewerMode \"" + name + "\"");
}

// Maps the freshness word to a state. The error state carries a fixed text, so two runs over the
// same description show the same message.
MomentWatchFreshness freshnessNamed(const std::string& name) {
    if (name == "error") return MomentWatchFreshness::error("The Moment Watch could not be evaluated.");
    if (name == "current") return MomentWatchFreshness::current();
    if (name == "stale") return MomentWatchFreshness::stale();
    if (name == "refreshing") return MomentWatchFreshness::refreshing();
    if (name == "rebuilding") return MomentWatchFreshness::rebuilding();
    refuse("unknown freshness \"" + name + "\"");
}

// Builds a selected item from its description alone; the disk is not touched. The path serves as
// both url and id, so two items of the same name in one folder share an id. The "folder" kind is
// what makes an item a directory, so isDirectory and mediaKind cannot disagree.
FileItem itemOf(const Json& entry, const std::filesystem::path& folder) {
    if (!entry.is_object()) refuse("an item must be an object");
    FileItem item;
    item.displayName = readText(entry, "name");
    if (item.displayName.empty()) refuse("an item needs a name");
    item.url = item.id = folder / item.displayName;
    const std::string kind = readText(entry, "kind", "other");
    const auto mediaKind = mediaKindFromName(kind);
    if (!mediaKind) refuse("unknown item kind \"" + kind + "\"");
    item.mediaKind = *mediaKind;
    item.isDirectory = *mediaKind == MediaKind::folder;
    // An absent size leaves fileSize as FileItem starts it, which keeps "no size known" apart from
    // a described size of 0.
    if (member(entry, "size")) item.fileSize = read<std::int64_t>(entry, "size", 0);
    return item;
}

// Builds a Moment from its description. The path and interval are set before the evidence is read,
// because every evidence entry copies them from the match. Without "start" and "end" the interval
// is built from 0 and 0, and bounds that MomentInterval rejects become a refusal.
MomentMatch matchOf(const Json& entry) {
    if (!entry.is_object()) refuse("a match must be an object");
    MomentMatch match;
    match.mediaPath = readText(entry, "mediaPath");
    if (match.mediaPath.empty()) refuse("a match needs a mediaPath");
    match.directoryPath = std::filesystem::path(match.mediaPath).parent_path().string();
    try {
        match.interval = MomentInterval(readNumber(entry, "start", 0), readNumber(entry, "end", 0));
    } catch (const MomentIntervalError& error) {
        refuse(error.what());
    }
    if (read<bool>(entry, "wholeFile", false)) match.taggedExtent = UserTagExtent::wholeFile();
    std::int64_t index = 0;
    for (const Json& evidence : readArray(entry, "evidence")) {
        if (!evidence.is_object()) refuse("evidence must be an object");
        MomentEvidence item;
        const std::string source = readText(evidence, "source", "transcriptSegment");
        if (source == "userTag") {
            item.source = MomentEvidenceSource::userTag;
            item.segmentIndex = -1;
        } else if (source == "transcriptSegment") {
            // Only transcript evidence advances the counter; a user tag gets -1. Evidence listed
            // as segment, tag, segment is thus numbered 0, -1, 1.
            item.segmentIndex = index++;
        } else {
            refuse("unknown evidence source \"" + source + "\"");
        }
        item.mediaPath = match.mediaPath;
        item.directoryPath = match.directoryPath;
        item.interval = match.interval;
        item.summary = readText(evidence, "summary");
        match.evidence.push_back(std::move(item));
    }
    if (const Json* seen = member(entry, "firstObservedAt")) {
        // A value that is not a string and a string that does not parse both end up as an empty
        // date, so one refusal covers the two.
        const auto date = seen->is_string() ? json::parseISO8601(seen->get<std::string>()) : std::nullopt;
        if (!date) refuse("firstObservedAt must be an ISO 8601 date");
        match.firstObservedAt = *date;
    }
    return match;
}

// Keeps the rows in their order, since the array order is the display order. The braces hold two
// key and value pairs, which the JSON library turns into an object with "label" and "value".
Json rowsJson(const std::vector<InspectorDetailRow>& rows) {
    Json array = Json::array();
    for (const InspectorDetailRow& row : rows) array.push_back({{"label", row.label}, {"value", row.value}});
    return array;
}

// The watch the fixture shows, its selected Moments and the one in focus.
struct WatchFixture {
    std::optional<MomentWatchLiveState> live;
    std::unordered_set<MomentMatchID> selectedIDs;
    // A copy of the match, not a pointer into live->matches, so it stays valid when the fixture is
    // returned by value.
    std::optional<MomentMatch> focusedMatch;
};

// Reads the "watch" part in dependency order: the definition first, then the matches, then the
// selection and focus that index into those matches. Without "watch" all three members stay empty,
// and describeInspectorFixture decides whether that is acceptable for the destination.
WatchFixture readWatchFixture(const Json& fixture) {
    WatchFixture result;
    auto& live = result.live;
    auto& selectedIDs = result.selectedIDs;
    auto& focusedMatch = result.focusedMatch;
    if (const Json* watch = member(fixture, "watch")) {
        if (!watch->is_object()) refuse("watch must be an object");
        std::vector<MomentWatchScope> scopes;
        // A count of 0 or below leaves the scope list empty, and the definition's constructor then
        // decides whether such a watch can exist. With a count of 2 the scopes are "/Library/Scope
        // 1" and "/Library/Scope 2".
        const auto scopeCount = read<std::int64_t>(*watch, "scopes", 1);
        for (std::int64_t index = 0; index < scopeCount; ++index)
            scopes.emplace_back("/Library/Scope " + std::to_string(index + 1));
        try {
            live.emplace(MomentWatchDefinition(Uuid::random(), readText(*watch, "name", "Watch"), std::move(scopes),
                                               TranscriptMomentRule(2, 1, readText(*watch, "query", "interview")),
                                               MomentResultPolicy(0, 0, 0), SystemTime{}, SystemTime{}));
        } catch (const std::exception& error) {
            refuse(std::string("the watch does not build: ") + error.what());
        }
        live->freshness = freshnessNamed(readText(*watch, "freshness", "current"));
        // Without "summary" the live state keeps no summary, which is how a description asks for
        // the info rows without Moments and Files. An empty object is different: it gives a known
        // summary with 0 Moments and 0 files.
        if (const Json* summary = member(*watch, "summary")) {
            if (!summary->is_object()) refuse("summary must be an object");
            live->summary = MomentWatchExactSummary{0, read<std::int64_t>(*summary, "moments", 0),
                                                    read<std::int64_t>(*summary, "files", 0)};
        }
        for (const Json& entry : readArray(*watch, "matches")) live->matches.push_back(matchOf(entry));
        // Indices past the matches stand for Moments that left the results.
        for (const Json& index : readArray(*watch, "selected")) {
            if (!index.is_number_integer() || index.get<std::int64_t>() < 0) refuse("selected holds match indices");
            // An index past the end is not refused here, unlike the focused index. With two
            // matches, "selected": [0, 5] selects the first match and the id of an invented Moment
            // at "/Library/Gone/5.mov". Two ids are then selected, though only one belongs to a
            // match. Repeated indices collapse, because the ids are kept in a set.
            const auto position = index.get<std::size_t>();
            if (position < live->matches.size()) {
                selectedIDs.insert(live->matches[position].id());
            } else {
                MomentMatch gone;
                gone.mediaPath = "/Library/Gone/" + std::to_string(position) + ".mov";
                selectedIDs.insert(gone.id());
            }
        }
        // An explicit focus wins and may name a Moment outside the selection, which
        // describeInspectorFixture then reports through selectedMatchIsSelected. Otherwise a
        // single selected Moment takes the focus. If that one has left the results, the loop finds
        // no match and the focus stays empty.
        if (const Json* index = member(*watch, "focused"))
            focusedMatch = live->matches.at(readIndex(*index, live->matches.size(), "watch.focused"));
        else if (selectedIDs.size() == 1)
            for (const MomentMatch& match : live->matches)
                if (selectedIDs.contains(match.id())) focusedMatch = match;
    }
    return result;
}

// Each chosen section's rows, as the view would show them.
Json sectionRowsJson(const std::vector<InspectorSection>& chosen, const Json& fixture, const std::vector<FileItem>& items,
                     const std::optional<FileItem>& focused, const std::vector<DocumentOutline::Entry>& chapters,
                     const WatchFixture& watch, const QLocale& locale) {
    const auto& live = watch.live;
    const auto& selectedIDs = watch.selectedIDs;
    const auto& focusedMatch = watch.focusedMatch;
    // Rows are computed for the chosen sections alone, so a key in the result also shows that its
    // section was picked. The cases dereference focused, live and focusedMatch without a check:
    // they rely on chooseInspectorSections picking these sections only when the matching facts are
    // set, and on the facts being filled from the same values passed in here.
    Json rows = Json::object();
    for (const InspectorSection& section : chosen) {
        switch (section.kind) {
        case InspectorSectionKind::severalInfo: {
            const SelectionSizeTotals totals = selectionTotals(items);
            rows["sizeSummary"] =
                measuredSizeSummary(totals.bytes, totals.measuredFiles, totals.files, totals.folders, locale);
            // Takes just the rows from the content, leaving its buttons out of this output. The
            // same "info" key is used for a single file, so a reader finds the info rows in one
            // place for either selection.
            rows["info"] = inspectorContentJson(selectionSummary(static_cast<std::int64_t>(items.size()), totals.files,
                                                                 totals.folders, viewableCount(items), totals,
                                                                 focused, locale))
                               .at("rows");
            break;
        }
        case InspectorSectionKind::fileInfo:
            rows["info"] = inspectorContentJson(fileInfoContent(*focused, std::nullopt, FileTypeFacts::inferred(focused->url, focused->mediaKind, std::nullopt, std::nullopt), {}))
                               .at("rows");
            break;
        case InspectorSectionKind::chapters: {
            // With chapters at 0, 11.96 and 30 and a current time of 12, the walk starts at the
            // end: 30 is above 12.05 and is passed over, 11.96 is not, so index 1 and "Chapter 2"
            // result. When no chapter qualifies, as with a first chapter at 10 and time 0, the key
            // is still written, as null.
            const auto index = currentChapterIndex(chapters, readNumber(fixture, "currentTime", 0));
            rows["currentChapter"] = index ? Json(chapters[*index].title) : Json(nullptr);
            break;
        }
        case InspectorSectionKind::watchSummary: rows["watchSummary"] = rowsJson(momentWatchSummaryRows(*live)); break;
        case InspectorSectionKind::momentDetails: {
            const MomentInspectorDetails details(*focusedMatch, *live, locale);
            Json moment = rowsJson(momentDetailsRows(*focusedMatch, details));
            // The path is appended by hand because momentDetailsRows leaves it out, and it has to
            // come last to match the view.
            moment.push_back({{"label", "Path"}, {"value", details.sourcePath}});
            rows["moment"] = std::move(moment);
            rows["sourceName"] = details.sourceName;
            break;
        }
        case InspectorSectionKind::momentMatch: {
            const MomentInspectorDetails details(*focusedMatch, *live, locale);
            Json match = rowsJson(momentMatchRows(*focusedMatch, details));
            // The evidence summary goes in before First Seen to keep the order of the view. First
            // Seen is added only when the Moment has such a row to show.
            match.push_back({{"label", "Why It Matched"}, {"value", details.evidenceSummary}});
            if (const auto seen = momentFirstSeenRow(details, locale))
                match.push_back({{"label", seen->label}, {"value", seen->value}});
            rows["match"] = std::move(match);
            break;
        }
        case InspectorSectionKind::severalMoments:
            rows["moments"] = rowsJson(severalMomentsRows(*live, selectedIDs, locale));
            break;
        default: break;
        }
    }
    return rows;
}

}  // namespace

// Fills InspectorSelectionFacts from JSON in place of InspectorSelectionFacts::of, then passes
// them to the same chooser, so the description needs no running state. The steps depend on each
// other: the items and focus are settled first, the counts are taken from them, the watch is read,
// and only then are sections chosen and rows computed.
Json describeInspectorFixture(const Json& fixture, const QLocale& locale) {
    if (!fixture.is_object()) refuse("the description must be a JSON object");
    const std::string destination = readText(fixture, "destination", "folder");
    if (destination != "folder" && destination != "watch") refuse("destination must be \"folder\" or \"watch\"");
    const bool atWatch = destination == "watch";
    const std::filesystem::path folder = readText(fixture, "folder", "/Library/Interviews");

    InspectorSelectionFacts facts;
    facts.viewerMode = viewerModeNamed(readText(fixture, "viewerMode", "browser"));
    std::vector<FileItem> items;
    for (const Json& entry : readArray(fixture, "items")) items.push_back(itemOf(entry, folder));
    std::optional<FileItem> focused;
    // The index is checked against the full item list, before a watch destination may clear it, so
    // a bad index is refused even where the focus would be dropped anyway. Without an index, a
    // single item takes the focus and several items leave it empty.
    if (const Json* index = member(fixture, "focused")) {
        focused = items.at(readIndex(*index, items.size(), "focused"));
    } else if (items.size() == 1) {
        focused = items.front();
    }
    // A watch without an open viewer has no item in focus.
    if (atWatch && facts.viewerMode == ViewerMode::browser) {
        items.clear();
        focused.reset();
    }
    // The counts come after the clearing above. Taken earlier, they would report selected files
    // behind a watch that shows none.
    facts.selectedItemCount = items.size();
    if (focused) facts.item = InspectorSelectionFacts::Item{focused->url, focused->isDirectory, focused->mediaKind};
    for (const FileItem& item : items)
        if (!item.isDirectory && (item.mediaKind == MediaKind::video || item.mediaKind == MediaKind::audio))
            ++facts.transcribableCount;
    if (const Json* outline = member(fixture, "documentOutline")) {
        if (!outline->is_object()) refuse("documentOutline must be an object");
        InspectorSelectionFacts::Outline facts_;
        facts_.entryCount = read<std::size_t>(*outline, "entries", 0);
        // The page count is set only when described, so a document without one differs from a
        // document of 0 pages.
        if (member(*outline, "pageCount")) facts_.pageCount = read<int>(*outline, "pageCount", 0);
        facts.documentOutline = facts_;
    }
    // Chapters keep the order in which they are written, with numbers from 1 and a last field from
    // 0. The order matters, because the current chapter is searched from the end: starts of 30 and
    // 0 at time 40 give "Chapter 2", the entry written last.
    std::vector<DocumentOutline::Entry> chapters;
    int chapterNumber = 0;
    for (const Json& start : readArray(fixture, "chapters")) {
        if (!start.is_number()) refuse("a chapter is its start in seconds");
        ++chapterNumber;
        chapters.push_back({"Chapter " + std::to_string(chapterNumber), 1,
                            DocumentOutline::MediaTime{start.get<double>()}, chapterNumber - 1});
    }
    facts.chapterCount = chapters.size();
    // Provenance is only read for video and audio files.
    facts.provenanceMatchesItem = read<bool>(fixture, "provenance", false) && focused && !focused->isDirectory &&
                                  (focused->mediaKind == MediaKind::video || focused->mediaKind == MediaKind::audio);

    // The watch is read for the folder destination too, so mistakes in it are refused there as
    // well. Whether it is shown is decided separately by watchShown.
    const WatchFixture watchFixture = readWatchFixture(fixture);
    const auto& live = watchFixture.live;
    const auto& selectedIDs = watchFixture.selectedIDs;
    const auto& focusedMatch = watchFixture.focusedMatch;
    if (atWatch && !live) refuse("a watch destination needs \"watch\"");
    facts.watchShown = atWatch && live.has_value();
    // Counts selected ids, including those of Moments that left the results, whereas
    // severalMomentsRows counts only those still among the matches. The two numbers can therefore
    // differ for one description.
    facts.selectedMomentCount = selectedIDs.size();
    if (focusedMatch) {
        facts.selectedMatchIsSelected = selectedIDs.contains(focusedMatch->id());
        facts.selectedMatchIsWholeFile =
            focusedMatch->taggedExtent && focusedMatch->taggedExtent->kind() == UserTagExtent::Kind::wholeFile;
    }

    Json out = Json::object();
    Json sections = Json::array();
    const std::vector<InspectorSection> chosen = chooseInspectorSections(facts);
    for (const InspectorSection& section : chosen)
        sections.push_back({{"title", section.title},
                            {"kind", inspectorSectionKindName(section.kind)},
                            {"flag", inspectorSectionFlagName(section.flag)},
                            {"persisted", section.flag != InspectorSectionFlag::pages}});
    out["sections"] = std::move(sections);
    // Uses the facts after the watch rule has been applied. With the folder destination and no
    // items this is the described folder; with a single video in focus it is null, written out so
    // that the key is always there.
    const auto directory = inspectedDirectory(facts.selectedItemCount, facts.item, atWatch, folder);
    out["inspectedDirectory"] = directory ? Json(directory->string()) : Json(nullptr);

    out["rows"] = sectionRowsJson(chosen, fixture, items, focused, chapters, watchFixture, locale);
    return out;
}

}  // namespace tovrin

// ---- Section contents --------------------------------------------------------
//
//   {"folder": "/Library/Interviews", "folderItemCount": 12,
//    "items": [{"name": "a.mov", "kind": "video", "size": 120, "width": 1920, "height": 1080, "duration": 75,
//               "availability": "local" | "unknown"}],
//    "focused": 0,
//    "enabledDirectories": ["/Library/Interviews"], "automaticExclusionPaths": ["/Library/Interviews/a.mov"],
//    "statuses": {"/Library/Interviews/a.mov": "none" | "queued" | "transcribing" | "noAudio" | {"segments": 3, "language": "en"}},
//    "capabilities": [{"id": "transcription", "enabled": false, "availability": "available", "canToggle": true}],
//    "sidecars": ["a.mov"]}

namespace tovrin {

namespace {

// Entries are later compared as plain text, so a path has to be spelled exactly as the item's path
// comes out. Duplicates collapse in the set.
std::set<std::string> readTextSet(const Json& fixture, const char* name) {
    std::set<std::string> out;
    for (const Json& entry : readArray(fixture, name)) {
        if (!entry.is_string()) refuse(std::string("\"") + name + "\" holds paths");
        out.insert(entry.get<std::string>());
    }
    return out;
}

// A plain name gives a state without data, an object one that carries some. The object's keys are
// tried in the order "failed", "unreadable", "partialThrough", and the first present decides. With
// none of them the file counts as transcribed, so an empty object means a transcript of 0 segments
// in "en".
TranscriptStatus statusOf(const Json& value) {
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (name == "none") return TranscriptStatus::none();
        if (name == "queued") return TranscriptStatus::queued();
        if (name == "transcribing") return TranscriptStatus::transcribing();
        if (name == "noAudio") return TranscriptStatus::noAudio();
        refuse("unknown status \"" + name + "\"");
    }
    if (!value.is_object()) refuse("a status is a name or an object");
    if (const Json* failed = member(value, "failed")) {
        if (!failed->is_string()) refuse("\"failed\" must be a string");
        return TranscriptStatus::failed(failed->get<std::string>());
    }
    if (const Json* unreadable = member(value, "unreadable")) {
        if (!unreadable->is_string()) refuse("\"unreadable\" must be a string");
        return TranscriptStatus::unreadable(unreadable->get<std::string>());
    }
    TranscriptSummary summary;
    summary.segmentCount = read<std::int64_t>(value, "segments", 0);
    summary.language = readText(value, "language", "en");
    if (member(value, "partialThrough")) {
        summary.finalizedThroughSeconds = readNumber(value, "partialThrough", 0);
        return TranscriptStatus::partial(summary);
    }
    return TranscriptStatus::transcribed(summary);
}

InspectorFolderIntelligenceCapability capabilityOf(const Json& entry) {
    if (!entry.is_object()) refuse("a capability must be an object");
    InspectorFolderIntelligenceCapability capability;
    capability.id = readText(entry, "id");
    if (capability.id.empty()) refuse("a capability needs an id");
    // The action follows from the id alone. An id other than the two known ones is accepted and
    // becomes a capability that can only be managed, with its id as the default title.
    capability.action = capability.id == "transcription"   ? InspectorCapabilityAction::transcription
                        : capability.id == "visual-search" ? InspectorCapabilityAction::visualSearch
                                                           : InspectorCapabilityAction::manageOnly;
    capability.title = readText(entry, "title", capability.id == "transcription"   ? "Transcription"
                                                : capability.id == "visual-search" ? "Visual Search"
                                                                                   : capability.id);
    capability.symbolName = readText(entry, "symbol", "sparkles");
    capability.enabled = read<bool>(entry, "enabled", false);
    const std::string availability = readText(entry, "availability", "available");
    if (availability == "available") capability.availability = LibraryDirectoryAvailability::available;
    else if (availability == "offline") capability.availability = LibraryDirectoryAvailability::offline;
    else if (availability == "missing") capability.availability = LibraryDirectoryAvailability::missing;
    else if (availability == "denied") capability.availability = LibraryDirectoryAvailability::denied;
    else refuse("unknown availability \"" + availability + "\"");
    // The default is derived from the action and availability, so both must be assigned before
    // this line. Transcription on an available folder can be toggled; the same capability on an
    // offline folder, or an unknown id, cannot. A described "canToggle" overrides the derived
    // value in either direction.
    capability.canToggle = read<bool>(entry, "canToggle", capability.action != InspectorCapabilityAction::manageOnly &&
                                                              capability.availability ==
                                                                  LibraryDirectoryAvailability::available);
    return capability;
}

FileItem detailedItemOf(const Json& entry, const std::filesystem::path& folder) {
    FileItem item = itemOf(entry, folder);
    // One of the two sides is enough to set a pixel size, with the other taken as 0. With neither,
    // the item keeps no described size.
    if (member(entry, "width") || member(entry, "height"))
        item.pixelSize = PixelSize{read<std::int64_t>(entry, "width", 0), read<std::int64_t>(entry, "height", 0)};
    if (member(entry, "duration")) item.durationSeconds = readNumber(entry, "duration", 0);
    const std::string availability = readText(entry, "availability", "unknown");
    if (availability == "local") item.availability = FileAvailabilityState::local();
    else if (availability != "unknown") refuse("availability is \"local\" or \"unknown\"");
    return item;
}

using Blocks = std::vector<std::pair<std::string, InspectorContent>>;

// Produces the named contents for one of three cases: several items, nothing in focus, or one
// focused item. Both describeInspectorContents and describeInspectorAction go through here, so an
// action can be taken only from what the contents would offer. The blocks are a vector because
// their order decides which control is found first. totalsOut may be null and is written only for
// several items.
Blocks contentBlocks(const Json& fixture, const QLocale& locale, const std::optional<InspectorRealItem>& real,
                     Json* totalsOut) {
    if (!fixture.is_object()) refuse("the description must be a JSON object");
    const std::filesystem::path folder = readText(fixture, "folder", "/Library/Interviews");
    std::vector<FileItem> items;
    for (const Json& entry : readArray(fixture, "items")) items.push_back(detailedItemOf(entry, folder));
    std::optional<FileItem> focused;
    if (const Json* index = member(fixture, "focused")) focused = items.at(readIndex(*index, items.size(), "focused"));
    else if (items.size() == 1) focused = items.front();
    // A real item replaces the described focus. With fewer than two described items it also
    // becomes the whole selection, which leads to the single-item case; with two or more the list
    // stays as described and the real item is just the one in focus.
    if (real) {
        focused = real->item;
        if (items.size() < 2) items = {real->item};
    }
    const std::set<std::string> enabled = readTextSet(fixture, "enabledDirectories");
    const std::set<std::string> exclusions = readTextSet(fixture, "automaticExclusionPaths");
    std::vector<InspectorFolderIntelligenceCapability> capabilities;
    for (const Json& entry : readArray(fixture, "capabilities")) capabilities.push_back(capabilityOf(entry));
    const std::set<std::string> sidecars = readTextSet(fixture, "sidecars");
    std::map<std::string, TranscriptStatus> statuses;
    if (const Json* described = member(fixture, "statuses")) {
        if (!described->is_object()) refuse("\"statuses\" maps paths to statuses");
        // Every status is parsed, even for a path that no item has, so a mistake in an unused
        // entry is still refused.
        for (const auto& [path, status] : described->items()) statuses.emplace(path, statusOf(status));
    }

    Blocks blocks;
    if (items.size() >= 2) {
        const SelectionSizeTotals totals = selectionTotals(items);
        if (totalsOut)
            *totalsOut = {{"totalBytes", totals.bytes}, {"measuredFileCount", totals.measuredFiles},
                          {"fileCount", totals.files}, {"folderCount", totals.folders}};
        blocks.emplace_back("selectionSummary",
                            selectionSummary(static_cast<std::int64_t>(items.size()), totals.files, totals.folders,
                                             viewableCount(items), totals, focused, locale));
        // One video or audio file among the items is enough to offer transcription for the
        // selection; folders are not counted.
        const bool transcribable = std::any_of(items.begin(), items.end(), [](const FileItem& item) {
            return !item.isDirectory && isTimeBased(item.mediaKind);
        });
        if (transcribable) blocks.emplace_back("transcribeSelection", transcribeSelectionControls());
        return blocks;
    }
    // Reached only with no items and no real item, since a single item always has the focus by
    // now.
    if (!focused) {
        blocks.emplace_back("currentFolder",
                            currentFolderInfo(folder, read<std::size_t>(fixture, "folderItemCount", 0)));
        blocks.emplace_back("folderIntelligence", folderIntelligenceControls(capabilities, folder));
        return blocks;
    }
    const FileTypeFacts facts = real ? real->typeFacts
                                     : FileTypeFacts::inferred(focused->url, focused->mediaKind, std::nullopt, std::nullopt);
    blocks.emplace_back("fileInfo", fileInfoContent(*focused, std::nullopt, facts, {}));
    // The directory test comes first, and a focused folder gets the controls for its own path, not
    // for the current folder. A file that is neither a folder nor time-based gets its info block
    // and nothing more.
    if (focused->isDirectory) {
        blocks.emplace_back("folderIntelligence", folderIntelligenceControls(capabilities, focused->url));
    } else if (isTimeBased(focused->mediaKind)) {
        const std::string path = focused->url.string();
        const auto status = statuses.find(path);
        // Described sidecars are matched by the item's name, while statuses are looked up by its
        // full path. A real item brings its own answer, and the "sidecars" list is then ignored.
        const bool sidecar = real ? real->sidecarExists : sidecars.contains(focused->displayName);
        blocks.emplace_back("transcription",
                            transcriptionControls(*focused, transcriptionFacts(status == statuses.end()
                                                                                   ? TranscriptStatus::none()
                                                                                   : status->second,
                                                                               sidecar, path,
                                                                               focused->url.parent_path().string(),
                                                                               enabled, exclusions)));
    }
    return blocks;
}

// Tries "anchor", "page" and "time" in that order, so an entry with both a page and a time points
// at the page. A value without any of these keys is refused, which also covers one that is not an
// object.
DocumentOutline::Target targetOf(const Json& entry) {
    if (const Json* anchor = member(entry, "anchor")) {
        if (!anchor->is_string()) refuse("\"anchor\" must be a string");
        return DocumentOutline::Anchor{anchor->get<std::string>()};
    }
    if (member(entry, "page")) return DocumentOutline::Page{read<int>(entry, "page", 0)};
    if (member(entry, "time")) return DocumentOutline::MediaTime{readNumber(entry, "time", 0)};
    refuse("a target is an anchor, a page or a time");
}

}  // namespace

Json describeInspectorContents(const Json& fixture, const QLocale& locale, const std::optional<InspectorRealItem>& real) {
    // Stays null unless contentBlocks takes the case of several items, and that is the test used
    // below to decide whether "selectionTotals" appears at all.
    Json totals;
    Json out = Json::object();
    for (const auto& [name, content] : contentBlocks(fixture, locale, real, &totals)) out[name] = inspectorContentJson(content);
    if (!totals.is_null()) out["selectionTotals"] = totals;
    return {{"blocks", out}};
}

// Finds the control that the named action would press, then runs that control's action against a
// recorder. The result shows both the action and the calls it led to. The argument selects a
// capability for "toggle"; for the other actions it appears only in the refusal text.
Json describeInspectorAction(const Json& fixture, const QLocale& locale, const std::optional<InspectorRealItem>& real,
                             const std::string& action, const std::string& argument) {
    using Kind = InspectorAction::Kind;
    const Blocks blocks = contentBlocks(fixture, locale, real, nullptr);
    std::optional<InspectorAction> chosen;
    for (const auto& [name, content] : blocks) {
        for (const InspectorCapabilityRow& row : content.capabilities)
            if (action == "toggle" && row.capability.id == argument && !chosen) {
                // A switch that is shown but disabled is refused, as a user could not press it. A
                // row that shows no switch is not stopped here and yields the action it carries.
                if (!row.switchEnabled && row.showsSwitch) refuse("the switch of \"" + argument + "\" is disabled");
                chosen = row.action;
            }
        for (const InspectorContentButton& button : content.buttons) {
            const Kind kind = button.action.kind;
            // "reveal" and "transcribe" each cover two kinds, because a file and a folder, or one
            // item and a selection, offer different buttons for the same wish. The first matching
            // button in block order is taken.
            const bool wanted = (action == "copy-path" && kind == Kind::copyPath) ||
                                (action == "reveal" && (kind == Kind::revealInFileManager || kind == Kind::openFolderInFileManager)) ||
                                (action == "transcribe" && (kind == Kind::transcribeItem || kind == Kind::transcribeSelection)) ||
                                (action == "exclude" && kind == Kind::setAutomaticTranscriptionExcluded) ||
                                (action == "manage" && kind == Kind::manageFolderIntelligence);
            if (wanted && !chosen) chosen = button.action;
        }
    }
    // An action name that does not exist and one that is not offered for this selection end here
    // alike, with the same message.
    if (!chosen) refuse("the inspector offers no \"" + action + (argument.empty() ? "" : " " + argument) + "\" here");
    InspectorActionRecorder calls;
    // The recorder stands in for the receiver that would carry the action out, so its calls can be
    // read back only after this line.
    performInspectorAction(*chosen, calls);
    return {{"action", inspectorActionJson(*chosen)}, {"calls", calls.calls}};
}

// Describes the viewer, outline, pages and chapters for one item. A given document replaces both
// "outline" and "pageCount" of the description, so the two sources are never mixed.
Json describeInspectorViewer(const Json& fixture, const QLocale& locale, const std::optional<DocumentOutline>& document) {
    if (!fixture.is_object()) refuse("the description must be a JSON object");
    const std::filesystem::path folder = readText(fixture, "folder", "/Library/Interviews");
    const Json* itemEntry = member(fixture, "item");
    if (!itemEntry) refuse("a viewer description needs \"item\"");
    const FileItem item = detailedItemOf(*itemEntry, folder);
    InspectorViewerFacts facts;
    facts.mode = viewerModeNamed(readText(fixture, "viewerMode", "browser"));
    facts.zoomScale = readNumber(fixture, "zoom", 1);
    facts.currentTime = readNumber(fixture, "currentTime", 0);
    facts.playbackRate = readNumber(fixture, "rate", 1);
    facts.volume = readNumber(fixture, "volume", 1);
    facts.isMuted = read<bool>(fixture, "muted", false);
    // Set only when described, so an unknown word count differs from a count of 0.
    if (member(fixture, "words")) facts.words = read<std::int64_t>(fixture, "words", 0);

    std::vector<DocumentOutline::Entry> entries;
    std::optional<int> pageCount;
    if (document) {
        entries = document->entries;
        pageCount = document->pageCount;
    } else {
        for (const Json& entry : readArray(fixture, "outline")) {
            if (!entry.is_object()) refuse("an outline entry must be an object");
            entries.push_back({readText(entry, "title"), read<int>(entry, "level", 1), targetOf(entry), 0});
        }
        if (member(fixture, "pageCount")) pageCount = read<int>(fixture, "pageCount", 0);
    }
    std::optional<DocumentOutline::Target> current;
    if (const Json* described = member(fixture, "current")) current = targetOf(*described);

    Json out = {{"title", inspectorViewerSectionTitle(facts.mode)},
                {"viewer", inspectorContentJson(viewerRows(item, facts, locale))}};
    // The entries are read back from a built DocumentOutline, so the list shows what its
    // constructor makes of them. The temporary lives until the end of the statement, long enough
    // for the list to be written out.
    out["outline"] = inspectorOutlineJson(outlineList(DocumentOutline(entries, pageCount).entries, current));
    const int pages = pageListCount(pageCount);
    Json pageRows = Json::array();
    // The first and last rows show the form; the list itself makes rows only as they scroll in.
    for (int index = 0; index < pages; ++index) {
        // Jumps from the fourth row to the third from the end. With 12 pages the rows are 0, 1, 2,
        // 9, 10 and 11; with 7 they are 0, 1, 2, 4, 5 and 6. Above 6 pages the target is at least
        // 4, so the jump goes forward and happens once. With 6 pages or fewer every row is listed.
        if (index == 3 && pages > 6) index = pages - 3;
        pageRows.push_back({{"title", pageRowTitle(index)}, {"identifier", pageRowIdentifier(index)}, {"page", index}});
    }
    // The count is the full number of pages, which can be larger than the number of rows beside
    // it.
    out["pages"] = {{"count", pages}, {"rows", pageRows}};
    std::vector<DocumentOutline::Entry> chapters;
    for (const Json& start : readArray(fixture, "chapters")) {
        if (!start.is_number()) refuse("a chapter is its start in seconds");
        chapters.push_back({"Chapter " + std::to_string(chapters.size() + 1), 1, DocumentOutline::MediaTime{start.get<double>()},
                            0});
    }
    // Without chapters the key is left out, unlike "outline" and "pages", which are written even
    // when empty.
    if (!chapters.empty()) {
        const DocumentOutline outline(chapters, std::nullopt);
        // The index and the highlighted target are both worked out from the built outline's
        // entries and the same time, so "current" refers to a position in the entries that the
        // rows are made from.
        const auto index = currentChapterIndex(outline.entries, facts.currentTime);
        out["chapters"] = {{"current", index ? Json(*index) : Json(nullptr)},
                           {"rows", inspectorOutlineJson(outlineList(outline.entries, currentChapterTarget(outline.entries,
                                                                                                          facts.currentTime)))}};
    }
    return out;
}

}  // namespace tovrin
