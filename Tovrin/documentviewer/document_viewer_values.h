#pragma once
// The records the document viewer keeps about the selected file: what its
// content load is for, what state the native text is in, what opening the
// file elsewhere would do, and a launch waiting for the user's confirmation.
//
//   DocumentLoadKey key = DocumentLoadKey::forSelection(item, retrieval);
//   if (!key.isRetrieving) load(*item);
//
// Values; any thread.

#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/externalopen/viewer_retrieval_state.h"
#include "Tovrin/fileops/file_launch_risk.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/file_item.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

// The lexical standard form of a file path ("/a/./b" and "/a/b" are one).
std::filesystem::path standardizedFileURL(const std::filesystem::path& url);

// The identity of the content load: the selected file by standardized path,
// and whether a cloud retrieval record names that file.
struct DocumentLoadKey {
    std::optional<std::filesystem::path> url;
    // True also when neither a file nor a record is there.
    bool isRetrieving = false;
    friend bool operator==(const DocumentLoadKey&, const DocumentLoadKey&) = default;

    static DocumentLoadKey forSelection(const std::optional<FileItem>& item,
                                        const std::optional<ViewerRetrievalState>& retrieval);
};

// What the viewer knows of the selected file beyond its listing.
struct SelectedFileFacts {
    std::filesystem::path url;
    FileLaunchKind launchKind = FileLaunchKind::ordinary;
    bool isCloudPlaceholder = false;
    std::optional<std::string> linkAddress;  // read later, for link files only
    std::optional<std::string> summary;      // documentFileSummary, read with the launch kind
    friend bool operator==(const SelectedFileFacts&, const SelectedFileFacts&) = default;
};

// The file's type description and size joined by " · " ("Tar archive ·
// 64 bytes"), either alone when the other is missing (a pipe has no size);
// nothing when the file cannot be read. Reads the file system (the type
// may look at the first bytes): off the main thread.
std::optional<std::string> documentFileSummary(const std::filesystem::path& url);

// An outside-application launch awaiting the user's confirmation.
struct PendingLaunch {
    std::filesystem::path url;
    std::string application;  // the desktop-file id
    std::string title;
    std::string message;
    friend bool operator==(const PendingLaunch&, const PendingLaunch&) = default;
};

// The native-renderer content of the selection. Two loaded states are equal
// only when they hold the same loaded document (a reload is a change).
struct TextState {
    enum class Kind { idle = 1, loading, loaded, failed };

    Kind kind = Kind::idle;
    std::shared_ptr<const LoadedTextDocument> document;  // loaded only
    std::string message;                                  // failed only: the user's text

    static TextState idle() { return {}; }
    static TextState loading() { return {Kind::loading, nullptr, {}}; }
    static TextState loaded(std::shared_ptr<const LoadedTextDocument> document) {
        return {Kind::loaded, std::move(document), {}};
    }
    static TextState failed(std::string message) { return {Kind::failed, nullptr, std::move(message)}; }

    bool isLoaded() const { return kind == Kind::loaded; }
    friend bool operator==(const TextState&, const TextState&) = default;
};

// "idle", "loading", "loaded", "failed".
const char* rawValue(TextState::Kind kind);
// "ordinary", "runsWhenOpened", "link".
const char* rawValue(FileLaunchKind kind);

// The item's recorded renderer, else the one its lower-cased extension maps
// to (no content type asked); none without an item. The media kind is not read.
std::optional<DocumentRenderer> effectiveDocumentRenderer(const std::optional<FileItem>& item);

// The text a loaded document holds: plain text, the rich text's plain
// string, or a structured document's raw text.
QString documentText(const LoadedTextDocument& document);

}  // namespace tovrin
