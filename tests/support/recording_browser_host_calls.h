/*
 * Stands in for the host's state calls by overriding the virtual methods of a base class that
 * performs them. Each override first appends one JSON entry to the caller's vector; those that
 * should take effect then run the base version with the same arguments, and the rest stop there.
 * Entries follow the order in which calls begin, so a call made from inside a base version is
 * listed after the one that led to it.
 */
#pragma once
// A browser host's calls of the application state as tools and tests see
// them: each recorded as {"call": "updateBrowserSelection", ...details}. The
// selection, viewport and open calls then reach the state; the others
// (activation, drops, trash, reveal, renames, transcription, tags,
// favourites), which would touch files, windows or other processes, are
// recorded only.
//
//   std::vector<Json> calls;
//   coordinator.setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(calls));

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/browserhost/browser_host_state_calls.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <vector>

namespace tovrin::test {

// An override that ends without calling the base swallows the call. A method added to the base but
// not overridden here would run for real and leave no entry.
class RecordingBrowserHostCalls final : public BrowserHostStateCalls {
public:
    // calls is held by reference and must outlive the recorder, which the coordinator may share.
    explicit RecordingBrowserHostCalls(std::vector<Json>& calls) : m_calls(calls) {}

    void updateBrowserSelection(AppStateAreas& state, const FileItem& clicked, const std::vector<URL>& ordered,
                                SelectionModifiers modifiers) override {
        // Only the number of ordered items is kept, not the items: a click in a list of 40 gives
        // "ordered": 40.
        note("updateBrowserSelection", {{"item", clicked.id.string()}, {"ordered", ordered.size()},
                                        {"ctrl", modifiers.ctrl}, {"shift", modifiers.shift}});
        // The qualified name picks the base version; a plain call would come back to this override
        // and recurse without end.
        BrowserHostStateCalls::updateBrowserSelection(state, clicked, ordered, modifiers);
    }
    void applyHostSelection(AppStateAreas& state, const std::set<URL>& ids, const std::optional<FileItem>& focused) override {
        // The ids come out in the set's sort order, not the order in which they were selected, so
        // expected lists have to be written that way.
        Json list = Json::array();
        for (const URL& id : ids) list.push_back(id.string());
        // With nothing focused the key stays in the entry and holds null, so a case can tell
        // "called without a focus" from "not called".
        note("applyHostSelection", {{"ids", list}, {"focused", focused ? Json(focused->id.string()) : Json()}});
        BrowserHostStateCalls::applyHostSelection(state, ids, focused);
    }
    void recordBrowserViewport(AppStateAreas& state, std::optional<URL> leading, std::optional<double> offset) override {
        // A missing value becomes null, which keeps an offset of 0 distinct from none: no leading
        // item and offset 0 give "leading": null, "offset": 0. This has to come before the call
        // below, which moves leading away.
        note("recordBrowserViewport",
             {{"leading", leading ? Json(leading->string()) : Json()}, {"offset", offset ? Json(*offset) : Json()}});
        BrowserHostStateCalls::recordBrowserViewport(state, std::move(leading), offset);
    }
    void activateSelectedItem(AppStateAreas&) override { note("activateSelectedItem"); }
    void focusBrowserItem(AppStateAreas& state, const FileItem& item) override {
        note("focusBrowserItem", {{"item", item.id.string()}});
        BrowserHostStateCalls::focusBrowserItem(state, item);
    }
    void selectSingleItem(AppStateAreas& state, const std::optional<FileItem>& item) override {
        note("selectSingleItem", {{"item", item ? Json(item->id.string()) : Json()}});
        BrowserHostStateCalls::selectSingleItem(state, item);
    }
    void requestMoveToTrash(AppStateAreas&, CullingSource source) override {
        // Any source other than browser is written as "viewer".
        note("requestMoveToTrash", {{"source", source == CullingSource::browser ? "browser" : "viewer"}});
    }
    void openBrowserItem(AppStateAreas& state, const FileItem& item) override {
        note("openBrowserItem", {{"item", item.id.string()}});
        BrowserHostStateCalls::openBrowserItem(state, item);
    }
    void revealInFileManager(AppStateAreas&, const std::vector<QUrl>& urls) override {
        Json list = Json::array();
        // toLocalFile() gives a plain path without the scheme, and an empty string for a URL that
        // is not a local file.
        for (const QUrl& url : urls) list.push_back(url.toLocalFile().toStdString());
        // The recorded name differs from the method's: cases have to look for "revealInFinder".
        note("revealInFinder", {{"urls", list}});
    }
    void presentTagSheet(AppStateAreas&, const std::vector<URL>& files) override { note("presentTagSheet", {{"files", paths(files)}}); }
    // Of the eligibility only its urls are recorded, here and in the tag and moment removal below.
    void removeFileTags(AppStateAreas&, const BrowserTagRemovalEligibility& e) override {
        note("removeFileTags", {{"files", paths(e.urls)}});
    }
    void requestTagAndMomentRemoval(AppStateAreas&, const BrowserTagRemovalEligibility& e) override {
        note("requestTagAndMomentRemoval", {{"files", paths(e.urls)}});
    }
    void beginMediaRename(AppStateAreas&, const FileItem& item) override { note("beginMediaRename", {{"item", item.id.string()}}); }
    void moveClickedItem(AppStateAreas&, const FileItem& item) override { note("moveClickedItem", {{"item", item.id.string()}}); }
    // Items are reduced to their ids first so that paths() can write them; the entry therefore
    // holds URL strings, not display names.
    void transcribeItems(AppStateAreas&, const std::vector<FileItem>& items) override {
        std::vector<URL> ids;
        for (const FileItem& item : items) ids.push_back(item.id);
        note("transcribeItems", {{"items", paths(ids)}});
    }
    void setAutomaticTranscriptionExcluded(AppStateAreas&, const std::string& path, bool excluded) override {
        note("setAutomaticTranscriptionExcluded", {{"path", path}, {"excluded", excluded}});
    }
    // The media kind is not recorded, so a case can check only which file was asked about.
    void findVisuallySimilar(AppStateAreas&, const URL& url, MediaKind) override { note("findVisuallySimilar", {{"url", url.string()}}); }
    void requestMoveToTrashForItem(AppStateAreas&, const FileItem& item) override {
        note("requestMoveToTrashForItem", {{"item", item.id.string()}});
    }
    void addFavorite(AppStateAreas&, const URL& url) override { note("addFavorite", {{"url", url.string()}}); }
    void removeFavorite(AppStateAreas&, const URL& url) override { note("removeFavorite", {{"url", url.string()}}); }
    void toggleFolderTranscription(AppStateAreas&, const URL& folder) override {
        note("toggleFolderTranscription", {{"folder", folder.string()}});
    }
    void toggleFolderVisualSearch(AppStateAreas&, const URL& folder) override {
        note("toggleFolderVisualSearch", {{"folder", folder.string()}});
    }
    // The operation is written as its raw value, and files keep the order of the drop, duplicates
    // included.
    void transferDroppedItems(AppStateAreas&, const std::vector<URL>& files, const URL& destination,
                              LibraryDropOperation operation) override {
        note("transferDroppedItems",
             {{"files", paths(files)}, {"destination", destination.string()}, {"operation", rawValue(operation)}});
    }
    void refreshCurrentDestination(AppStateAreas&) override { note("refreshCurrentDestination"); }

private:
    // An empty list gives [] and not null, because the value starts as an array.
    static Json paths(const std::vector<URL>& urls) {
        Json list = Json::array();
        for (const URL& url : urls) list.push_back(url.string());
        return list;
    }
    // Builds an object holding the call's name and copies the details in beside it, so cases read
    // entry["item"] directly. Calls without details leave just {"call": ...}.
    void note(const char* call, Json details = Json::object()) {
        Json entry = {{"call", call}};
        for (auto& [key, value] : details.items()) entry[key] = value;
        m_calls.push_back(std::move(entry));
    }
    std::vector<Json>& m_calls;
};

}  // namespace tovrin::test
