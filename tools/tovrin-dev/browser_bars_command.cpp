// `tovrin-dev browser selection-bar --state FILE.json [--action A [--alt]]`
// and `tovrin-dev browser tag-bar --state FILE.json`: what the selection
// action bar and the tag filter bar show for a fixture, the calls of the
// state an action makes, and the views `ui shot` draws of them.
#include "command_registry.h"
#include "file_item_json.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/recording_browser_bar_calls.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/browsercontent/browsercontent.h"
#include "Tovrin/browserui/browser_selection_action_bar_widget.h"
#include "Tovrin/browserui/browser_tag_filter_bar_widget.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/view_gallery.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QVBoxLayout>

#include <fstream>
#include <set>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// The readers below fall back to a default for an absent member, so a misspelt one would go
// unnoticed: "focussed" would simply mean no focus. Refusing unknown names turns that into an
// error. The check for an object comes first, as the members are walked next.
void refuseUnknown(const Json& object, const std::set<std::string>& known, const std::string& what) {
    if (!object.is_object()) throw CommandError(what + " is not a JSON object");
    for (const auto& [key, value] : object.items())
        if (!known.contains(key)) throw CommandError(what + ": unknown member \"" + key + "\"");
}

// {"selected": [items], "focused": id or item, "mergePreparationMessage",
// "preparing", "trashPending"}: the state's derived values as it derives them.
BrowserSelectionSnapshot selectionFrom(const Json& input) {
    refuseUnknown(input, {"selected", "focused", "mergePreparationMessage", "preparing", "trashPending"}, "--state");
    BrowserSelectionSnapshot s;
    // An absent "selected" is an empty selection, which is a valid fixture. A present one of
    // another type is refused.
    const Json selected = input.value("selected", Json::array());
    if (!selected.is_array()) throw CommandError("\"selected\" is not an array of items");
    for (const Json& item : selected) s.selectedItems.push_back(itemjson::itemFrom(item));
    // A null "focused" counts as absent. An object may describe an item outside the selection,
    // while a string has to be the id of a selected item, since there is nowhere else to take the
    // item from.
    if (const auto focused = input.find("focused"); focused != input.end() && !focused->is_null()) {
        if (focused->is_object()) {
            s.focusedItem = itemjson::itemFrom(*focused);
        } else if (focused->is_string()) {
            const std::string id = focused->get<std::string>();
            // The loop runs to the end, so with two selected items of the same id the later one
            // becomes the focus.
            for (const FileItem& item : s.selectedItems)
                if (item.id == id) s.focusedItem = item;
            if (!s.focusedItem) throw CommandError("\"focused\" names no selected item: " + id);
        } else {
            throw CommandError("\"focused\" is neither an item nor the id of a selected one");
        }
    }
    // The total is given only when the selection is not empty and each item has a size. With one
    // item of 100 bytes and one of unknown size, total reaches 100 but sized is false, so
    // totalSize stays unset and no partial sum is shown.
    bool sized = !s.selectedItems.empty();
    std::int64_t total = 0;
    for (const FileItem& item : s.selectedItems) {
        sized = sized && item.fileSize.has_value();
        total += item.fileSize.value_or(0);
    }
    if (sized) s.totalSize = total;
    // What an action would work on: the selection, or the focused item alone when nothing is
    // selected. Only the transcribable flag uses this; the total above and the Trash flag below
    // look at the selection itself.
    std::vector<FileItem> acted = s.selectedItems;
    if (acted.empty() && s.focusedItem) acted.push_back(*s.focusedItem);
    // A directory does not count, whatever its media kind. With nothing selected and nothing
    // focused the list is empty and the answer is false.
    s.hasTranscribableItems = std::any_of(acted.begin(), acted.end(), [](const FileItem& item) {
        return !item.isDirectory && (item.mediaKind == MediaKind::video || item.mediaKind == MediaKind::audio);
    });
    // A batch takes at least two selected items, so one selected item, or a focused one alone,
    // gives false. A pending Trash request turns it off for larger selections too.
    s.canRequestBatchMoveToTrash = s.selectedItems.size() > 1 && !input.value("trashPending", false);
    if (const auto message = input.find("mergePreparationMessage"); message != input.end() && !message->is_null())
        s.mergePreparationMessage = message->get<std::string>();
    // Read after the message, because the message sets the default: a fixture with a message is
    // preparing unless it says otherwise. "preparing": false beside a message, or true without
    // one, can still be asked for.
    s.isPreparingMerge = input.value("preparing", s.mergePreparationMessage.has_value());
    return s;
}

Json controlJson(const BrowserBarControl& control) {
    return {{"title", control.title}, {"identifier", control.identifier}, {"enabled", control.enabled},
            {"help", control.help}};
}

Json selectionBarJson(const BrowserSelectionBar& bar) {
    // The mix holds either a refusal or a mix. The pointer is null when the selection can be
    // merged, and std::get below runs only in that case, so it cannot throw. In the output one of
    // "mix" and "rejection" is null.
    const auto* refusal = std::get_if<MergeSelectionError>(&bar.mix);
    const bool preparing = bar.mergeSlot == BrowserSelectionBar::MergeSlot::preparation;
    Json merge = {{"form", preparing ? "preparation" : "button"},
                  {"mix", refusal ? Json() : Json(mergeSelectionMixName(std::get<MergeSelectionMix>(bar.mix)))},
                  {"rejection", refusal ? Json(refusal->message()) : Json()}};
    // The keys of "merge" depend on the form: a preparation has message, identifier and cancel, a
    // button has button and menu. A reader of the output should look at "form" first. The mix and
    // the rejection are printed in both forms.
    if (preparing) {
        merge["message"] = bar.preparationMessage;
        merge["identifier"] = InteractionID::Browser::mergePreparation;
        merge["cancel"] = controlJson(bar.cancelPreparation);
    } else {
        merge["button"] = controlJson(bar.merge);
        merge["menu"] = controlJson(bar.mergeAsk);
    }
    return {{"title", bar.title},
            {"detail", bar.detail},
            {"open", controlJson(bar.open)},
            {"transcribe", controlJson(bar.transcribe)},
            {"merge", merge},
            {"trash", controlJson(bar.trash)},
            {"clear", controlJson(bar.clear)}};
}

// {"tags": [{"id"?, "name"}], and the snapshot's flags and counts by name}.
BrowserTagFilterSnapshot tagFilterFrom(const Json& input) {
    refuseUnknown(input, {"tags", "isTagMomentsSearchActive", "canShowTaggedMoments", "filteredCount", "selectedItemCount",
                          "isMomentWatchDestination", "showsTranscriptQuery", "hasMatchSelection"},
                  "--state");
    BrowserTagFilterSnapshot s;
    const Json tags = input.value("tags", Json::array());
    if (!tags.is_array()) throw CommandError("\"tags\" is not an array");
    for (const Json& tag : tags) {
        refuseUnknown(tag, {"id", "name"}, "a tag");
        // The check on the type gives a message about the fixture in place of the JSON library's
        // own. It also lets the name be read below without a further test.
        if (!tag.contains("name") || !tag.at("name").is_string()) throw CommandError("a tag needs a \"name\"");
        std::optional<Uuid> id;
        // An id that is given must parse as a UUID. It is not replaced by a made-up one, so a
        // typing error in a fixture stops the command.
        if (tag.contains("id")) {
            id = Uuid::parse(tag.at("id").get<std::string>());
            if (!id) throw CommandError("not a UUID: " + tag.at("id").dump());
        } else {
            // A stable id per position, so runs compare.
            char text[37];
            // The fixed part is 24 characters and the number is padded to 12, which with the
            // closing zero fills the 37 bytes. The number is the tag's place in the list, counting
            // tags that brought their own id: the third tag ends in 000000000003 even if the first
            // two had ids.
            std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012zu", s.entries.size() + 1);
            id = Uuid::parse(text);
        }
        s.entries.emplace_back(*id, tag.at("name").get<std::string>());
    }
    // Absent flags are false and absent counts are zero, so a fixture need name only what it is
    // about. A value of the wrong type throws from the JSON library, and decodedState() puts the
    // file's path before that message.
    s.isTagMomentsSearchActive = input.value("isTagMomentsSearchActive", false);
    s.canShowTaggedMoments = input.value("canShowTaggedMoments", false);
    s.filteredCount = input.value("filteredCount", std::int64_t{0});
    s.selectedItemCount = input.value("selectedItemCount", std::int64_t{0});
    s.isMomentWatchDestination = input.value("isMomentWatchDestination", false);
    s.showsTranscriptQuery = input.value("showsTranscriptQuery", false);
    s.hasMatchSelection = input.value("hasMatchSelection", false);
    // The counts are read as signed numbers so that a negative one can be seen and refused here.
    if (s.filteredCount < 0 || s.selectedItemCount < 0) throw CommandError("counts cannot be negative");
    return s;
}

template <typename Decode>
auto decodedState(Arguments& arguments, Decode decode) {
    // The file is read outside the try block, so errors from reading it pass on as they are.
    // Errors from decoding, whether from the checks above or from the JSON library, are rethrown
    // as a CommandError that starts with the path.
    const std::string path = arguments.required("state");
    const Json input = readJsonFile(path);
    try {
        return decode(input);
    } catch (const CommandError& error) {
        throw CommandError(path + ": " + error.what());
    } catch (const Json::exception& error) {
        throw CommandError(path + ": " + error.what());
    }
}

TOVRIN_DEV_COMMAND("browser selection-bar",
                   "What the selection action bar shows for --state FILE.json ({\"selected\": [items], \"focused\", "
                   "\"mergePreparationMessage\", \"preparing\", \"trashPending\"}): title, detail, each control's flag "
                   "and help, the merge slot; --action open|transcribe|merge [--alt]|merge-ask|cancel-merge|trash|clear "
                   "prints the state calls it makes",
                   {"alt"}, [](Arguments& arguments) {
    const BrowserSelectionSnapshot snapshot = decodedState(arguments, selectionFrom);
    // The bar is worked out before the action is performed, so "bar" in the output shows what the
    // user would see at the moment of the click and not what comes after it.
    Json output = selectionBarJson(browserSelectionBar(snapshot));
    if (const auto raw = arguments.value("action")) {
        const auto action = browserSelectionActionFromRaw(*raw);
        if (!action)
            throw CommandError("unknown --action " + *raw + " (open, transcribe, merge, merge-ask, cancel-merge, trash, clear)", 2);
        // The recorder takes this list by reference and is handed to the action where the state's
        // calls would go. The list is therefore declared first, and it holds the calls once the
        // action returns.
        std::vector<Json> calls;
        test::RecordingBrowserBarCalls recorder(calls);
        performBrowserSelectionAction(snapshot, *action, arguments.has("alt"), recorder);
        // The message of the last such call wins, as a later one would replace an earlier one in
        // the state. It stays null when the action sets none.
        Json error;
        for (const Json& call : calls)
            if (call.at("call") == "setLastErrorMessage") error = call.at("message");
        // The old output is copied into the new object under "bar" before the assignment replaces
        // it.
        output = {{"action", *raw}, {"alt", arguments.has("alt")}, {"calls", calls}, {"lastErrorMessage", error},
                  {"bar", output}};
    }
    printJson(output);
    return 0;
});

TOVRIN_DEV_COMMAND("browser tag-bar",
                   "What the tag filter bar shows for --state FILE.json ({\"tags\": [{\"name\"}], "
                   "\"isTagMomentsSearchActive\", \"canShowTaggedMoments\", \"filteredCount\", \"selectedItemCount\", "
                   "...}): picker, summary, chips, file count, and what each Escape does",
                   {}, [](Arguments& arguments) {
    // Not const: the Escape loop below changes it. The bar is worked out first and so shows the
    // fixture as given.
    BrowserTagFilterSnapshot snapshot = decodedState(arguments, tagFilterFrom);
    const BrowserTagFilterBar bar = browserTagFilterBar(snapshot);
    Json chips = Json::array();
    for (const BrowserTagFilterChip& chip : bar.chips)
        chips.push_back({{"name", chip.name}, {"identifier", chip.identifier}, {"removeLabel", chip.removeLabel}});
    // Escape after Escape, as the window would apply them, until one passes.
    Json escapes = Json::array();
    // Two things can be cleared, the item selection and the filter, so three presses leave room
    // for the answer after both are gone. With two items selected and one tag, the first press can
    // clear the selection, the second the filter, and the third is the one passed on. The action
    // that ends the loop is listed too, and the bound stops the loop if a clearing action were to
    // repeat.
    for (int press = 0; press < 3; ++press) {
        const EscapeKeyAction action = browserTagFilterEscape(snapshot);
        escapes.push_back(escapeKeyActionName(action));
        if (action == EscapeKeyAction::clearItemSelection) snapshot.selectedItemCount = 0;
        else if (action == EscapeKeyAction::clearFilter) snapshot.entries.clear();
        else break;
    }
    // Stays null in the output when the bar shows no picker, so the key is there in either case.
    Json picker;
    if (bar.showsPicker)
        picker = {{"identifier", InteractionID::TagFilter::presentation},
                  {"selected", bar.pickerShowsMoments ? "Moments" : "Files"},
                  {"toolTip", BrowserTagFilterBar::kPickerToolTip},
                  {"label", BrowserTagFilterBar::kPickerLabel}};
    printJson({{"identifier", InteractionID::TagFilter::bar},
               {"picker", picker},
               {"summary", bar.summary},
               {"chips", chips},
               {"fileCount", optionalText(bar.fileCount)},
               {"clear", {{"title", BrowserTagFilterBar::kClearTitle}, {"identifier", InteractionID::TagFilter::clear},
                          {"toolTip", BrowserTagFilterBar::kClearToolTip}}},
               {"escape", escapes}});
    return 0;
});

// ---- The views ui shot draws

struct BarEntry {
    std::string name;
    // Since zero stands for a folder, an empty file cannot be asked for.
    std::int64_t bytes = 0;  // 0: a folder
};

// A state over a folder of these entries, listed.
AppStateAreas& barState(ViewFixture& fixture, const std::vector<BarEntry>& entries) {
    // Made through the fixture, because the function hands back a reference into it and the view
    // built later goes on using that state.
    auto& temporary = fixture.make<test::TemporaryAppState>();
    AppStateAreas& state = *temporary.state;
    const auto folder = temporary.folder.path() / "Harbour";
    std::filesystem::create_directories(folder);
    for (const BarEntry& entry : entries) {
        // Each file holds nothing but the letter x, so its name and size are real and its media
        // content is not. The stream is a temporary that closes at the end of the statement, which
        // puts the full size on disk before the folder is listed.
        if (entry.bytes == 0) std::filesystem::create_directories(folder / entry.name);
        else std::ofstream(folder / entry.name) << std::string(static_cast<std::size_t>(entry.bytes), 'x');
    }
    state.locationsDestination().setCurrentFolder(folder);
    auto loaded = state.browserListing().loadFolder(folder);
    // The folder's tags are read from the store after the load; tags set before that read ends are replaced.
    (void)test::runEventsUntil([&] { return loaded.isFinished() && !state.tags().isRefreshingFolderTags(); });
    return state;
}

// Needs a count above zero and at least one listed item, as the first id is read without a test. A
// count larger than the listing selects everything. The set orders by path, so the focused item is
// the one with the lowest path, which need not be the first in the list.
void selectFirstItems(AppStateAreas& state, std::size_t count) {
    std::set<std::filesystem::path> ids;
    for (const FileItem& item : state.browserListing().filteredItems())
        if (ids.size() < count) ids.insert(item.id);
    state.browserSelection().setSelectedItemIDs(ids);
    state.browserSelection().setSelectedItemID(*ids.begin());
    // The listing's sizes arrive with its enrichment.
    (void)test::runEventsUntil([&] {
        // A selection that holds a folder does not wait for a total. Without the second condition
        // such a selection could keep the wait going to its limit.
        return state.browserSelection().selectedItemsTotalSize().has_value() ||
               state.browserSelection().selectedFolderCount() > 0;
    });
}

// The bar on the column's background, padded as the column pads it.
std::unique_ptr<QWidget> onContent(QWidget* bar, QMargins margins) {
    // The layout makes the host the parent of the bar, so the bar passed in as a plain pointer is
    // deleted with the returned host. The stretch above it keeps the bar at its own height at the
    // bottom when the host is taller.
    auto host = std::make_unique<QWidget>();
    tovrinBackground(host.get(), TovrinColorRole::content);
    auto* column = new QVBoxLayout(host.get());
    column->setContentsMargins(margins);
    column->addStretch(1);
    column->addWidget(bar);
    // One helper serves both kinds of bar, so the cast finds out which it has. The flush comes
    // after the bar has joined the host.
    if (auto* widget = dynamic_cast<BrowserSelectionActionBarWidget*>(bar)) widget->flush();
    if (auto* widget = dynamic_cast<BrowserTagFilterBarWidget*>(bar)) widget->flush();
    return host;
}

const ViewGalleryEntry kSelectionFiles(
    "browser.selection-bar.files", "The selection action bar over a video, an audio file and an image",
    QSize(760, 96), [](ViewFixture& fixture) {
        // The three sizes add up to 4,100,000 bytes, the total the bar has to work with. Changing
        // one changes the picture.
        AppStateAreas& state = barState(fixture, {{"Harbour walk.mp4", 2'400'000}, {"Room tone.wav", 1'200'000}, {"Quay.png", 500'000}});
        selectFirstItems(state, 3);
        return onContent(new BrowserSelectionActionBarWidget(browserBarsModels(state)), QMargins(20, 8, 20, 16));
    });

const ViewGalleryEntry kSelectionFolders(
    "browser.selection-bar.folders", "The selection action bar over two folders: Merge… refused, Trash hands over",
    QSize(760, 96), [](ViewFixture& fixture) {
        // The shot relies on the two folders being listed ahead of Notes.md, since the first two
        // items are selected. The file is there to be left out of the selection.
        AppStateAreas& state = barState(fixture, {{"Day one", 0}, {"Day two", 0}, {"Notes.md", 100}});
        selectFirstItems(state, 2);
        return onContent(new BrowserSelectionActionBarWidget(browserBarsModels(state)), QMargins(20, 8, 20, 16));
    });

const ViewGalleryEntry kSelectionPreparing(
    "browser.selection-bar.preparing", "The selection action bar while a merge is being prepared: its message and Cancel",
    QSize(760, 96), [](ViewFixture& fixture) {
        AppStateAreas& state = barState(fixture, {{"Harbour walk.mp4", 2'400'000}, {"Ferry.mp4", 3'100'000}});
        selectFirstItems(state, 2);
        // Only the message is set; no merge is started, so nothing can finish and take the message
        // away while the shot is drawn. The 2 matches the two selected videos.
        state.merge().setMergePreparationMessage(MergeState::mergePreparationText(false, 2));
        return onContent(new BrowserSelectionActionBarWidget(browserBarsModels(state)), QMargins(20, 8, 20, 16));
    });

// A folder whose video carries two tags, both filtering.
AppStateAreas& taggedState(ViewFixture& fixture) {
    AppStateAreas& state = barState(fixture, {{"Harbour walk.mp4", 2'400'000}, {"Quay.png", 500'000}, {"Notes.md", 100}});
    const Uuid roadTrip = Uuid::random();
    const Uuid ferry = Uuid::random();
    FolderItemTags tags;
    tags.wholeFile = {"Ferry", "Road Trip"};
    tags.tagIDs = {roadTrip, ferry};
    // Keyed by the full path as text, taken from the listing's own items so that the keys match
    // its paths. Only the video gets an entry.
    std::map<std::string, FolderItemTags> folderTags;
    for (const FileItem& item : state.browserListing().folderSnapshot().items)
        if (item.mediaKind == MediaKind::video) folderTags[item.url.string()] = tags;
    // The tags and their summaries go in before the filter that refers to them by id. The listing
    // filters again in the event loop, and the wait ends when one of the three files is left, the
    // video.
    state.tags().setFolderTags(folderTags);
    state.tags().setFolderTagSummaries({{roadTrip, "Road Trip", 1, 0}, {ferry, "Ferry", 1, 2}});
    state.tags().setBrowserTagFilter({roadTrip, ferry});
    (void)test::runEventsUntil([&] { return state.browserListing().filteredItems().size() == 1; });
    return state;
}

const ViewGalleryEntry kTagFiles("browser.tag-bar.files",
                                 "The tag filter bar over tagged files: the picker, two chips and the file count",
                                 QSize(760, 34), [](ViewFixture& fixture) {
                                     // The bar gets no margins here and fills the 34 point height
                                     // by itself, unlike the selection bar, which is padded inside
                                     // its 96.
                                     AppStateAreas& state = taggedState(fixture);
                                     return onContent(new BrowserTagFilterBarWidget(browserBarsModels(state)), QMargins());
                                 });

const ViewGalleryEntry kTagMoments("browser.tag-bar.moments",
                                   "The tag filter bar showing the tagged Moments: Moments checked, no file count",
                                   QSize(760, 34), [](ViewFixture& fixture) {
                                       AppStateAreas& state = taggedState(fixture);
                                       // Called once the filter is in place, so the shot differs
                                       // from the files one in this single step.
                                       state.tags().showTaggedMoments();
                                       return onContent(new BrowserTagFilterBarWidget(browserBarsModels(state)), QMargins());
                                   });

}  // namespace
