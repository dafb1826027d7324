#pragma once
// Opening what the browser lists, and files and folders handed in from
// outside, as the views and the areas above ask for it: a listed item shown
// in its viewer or browsed, the selected item activated, the listed item of
// a file, and the external open with its generation. The browser area
// implements it; a caller takes a BrowserOpening& and includes this header
// only.
//
//   opening.openBrowserItem(item);   // a folder is browsed, a file shown in its viewer

#include <QFuture>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tovrin {

class ObservableObject;
struct FileItem;

class BrowserOpening {
public:
    using URL = std::filesystem::path;

    // The object whose changed() carries the browser's ids.
    virtual ObservableObject& observable() const = 0;

    virtual void openBrowserItem(const std::optional<FileItem>& item) = 0;
    virtual void activateSelectedItem() = 0;
    // The listed item of that file; none when it is not listed.
    virtual std::optional<FileItem> snapshotItemMatching(const URL& file) const = 0;
    // Where a file opened by navigation returns to; none: its folder itself.
    virtual std::optional<URL> returnFolderForOpening(const URL& parent) const = 0;
    // The playing media pauses first; the folder the user was browsing is the origin when none is given.
    virtual QFuture<void> openExternalURLs(std::vector<URL> urls, std::optional<URL> origin = std::nullopt) = 0;
    virtual QFuture<void> dispatchExternalOpen(std::vector<URL> urls, std::optional<URL> folderHint) = 0;
    virtual void cancelExternalOpen() = 0;
    virtual std::int64_t externalOpenGeneration() const = 0;

protected:
    BrowserOpening() = default;
    BrowserOpening(const BrowserOpening&) = delete;
    BrowserOpening& operator=(const BrowserOpening&) = delete;
    ~BrowserOpening() = default;
};

}  // namespace tovrin
