#pragma once
// What the browser's readers ask of it to show files in viewers: opening
// the selected or a given item, stepping among the listed items, closing back
// to the folder the user came from, and files and folders handed in from
// outside. The browser area (BrowserState) does the work; a view reaches this
// through AppStateAreas::browserViewing() and includes only this header.
//
//   areas.browserViewing().activateSelectedItem();   // Return in the listing
//   areas.browserViewing().showNextViewerItem();     // Right in a viewer

#include "Tovrin/files/file_item.h"

#include <QFuture>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class BrowserState;
class ObservableObject;

class BrowserViewing {
public:
    using URL = std::filesystem::path;

    explicit BrowserViewing(BrowserState& browser) : m_browser(browser) {}
    BrowserViewing(const BrowserViewing&) = delete;
    BrowserViewing& operator=(const BrowserViewing&) = delete;

    // The browser area as observed: its changed() carries the BrowserProperty ids.
    ObservableObject& observable() const;

    // ---- Viewers opened from the browser
    // The item becomes the selection and is shown: a video's open begins
    // first ("browser"); the stack empties unless returns are preserved; a
    // folder or none shows the browser, a file its viewer.
    void openBrowserItem(const std::optional<FileItem>& item);
    // Where a file opened by navigation returns to: the destination folder
    // when it differs (standardized) from the parent; none for a Moment
    // Watch, an equal folder, or while returns are preserved.
    std::optional<URL> returnFolderForOpening(const URL& parent) const;
    // The listed item of that file: same name, same resolved path; none without.
    std::optional<FileItem> snapshotItemMatching(const URL& file) const;
    // Back to the browser, restoring where the user came from (the search's
    // folder, else the open-return folder with its item), the viewers torn down.
    void closeViewer();
    // A viewer is in front and the focused item is that file (links resolved).
    bool isViewerShowingPath(const std::string& path) const;
    void activateSelectedItem();
    void showPreviousViewerItem();
    void showNextViewerItem();
    void stepViewerItem(int offset);

    // ---- Files and folders opened from outside
    // Files or folders the system hands in while the window runs (a second
    // `tovrin FILE...`, the desktop entry, the command-line verbs): the
    // playing video records its position and pauses, the audio pauses, then
    // dispatchExternalOpen with origin, else the current folder, as the
    // folder the user was browsing. Nothing for no URLs.
    QFuture<void> openExternalURLs(std::vector<URL> urls, std::optional<URL> origin = std::nullopt);
    // Takes the URLs inside "ExternalOpenDispatch": several whose parents
    // (standardized) agree load that folder with them selected; otherwise the
    // first alone (the others ignored, their count said in lastErrorMessage)
    // is classified off the main thread and, while no newer open or cancel
    // came, a folder is loaded and noted as recent, a file opens
    // (openExternalFile), a package is refused and a missing path reported
    // (reportItemUnavailable).
    QFuture<void> dispatchExternalOpen(std::vector<URL> urls, std::optional<URL> folderHint);
    // externalOpenGeneration grows by one and the running external open's
    // task is cancelled and forgotten.
    void cancelExternalOpen();
    std::int64_t externalOpenGeneration() const;

private:
    BrowserState& m_browser;
};

}  // namespace tovrin
