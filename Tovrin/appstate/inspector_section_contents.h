#pragma once
// What the inspector's sections hold, as plain values: labelled rows (label,
// value, identifier), the path row, buttons with the action each performs,
// the folder's capability rows, the transcription controls, the selection
// summary and totals, the viewer rows, the outline and the pages. The
// widgets draw these and hand the actions to InspectorActionCalls.
//
//   const InspectorContent info = fileInfoContent(item, observed, facts, imageFacts);
//   for (const InspectorContentRow& row : info.rows) ...   // "Name", "Kind", "Format", ...
//   performInspectorAction(info.buttons[1].action, calls);  // Copy Path
//
// Pure functions; any thread.

#include "Tovrin/appstate/inspector_sections.h"
#include "Tovrin/transcripts/transcript_status.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <QLocale>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

// What a button or row of the inspector does when used.
struct InspectorAction {
    enum class Kind {
        revealInFileManager = 1,
        openFolderInFileManager,
        copyPath,
        transcribeItem,
        transcribeSelection,
        setAutomaticTranscriptionExcluded,
        capability,
        manageFolderIntelligence,
        outlineEntry,
        page,
    };
    Kind kind = Kind::copyPath;
    std::filesystem::path url;
    std::optional<FileItem> item;  // transcribeItem
    bool excluded = false;         // setAutomaticTranscriptionExcluded: the value to set
    std::optional<InspectorFolderIntelligenceCapability> capability;
    std::optional<DocumentOutline::Target> target;  // outlineEntry, page
    friend bool operator==(const InspectorAction&, const InspectorAction&) = default;
};

// "revealInFileManager", "copyPath", ...
const char* inspectorActionKindName(InspectorAction::Kind kind);

// Where the inspector's actions go. The window's calls go to the state; tools
// and tests record them.
class InspectorActionCalls {
public:
    virtual ~InspectorActionCalls() = default;
    virtual void revealInFileManager(const std::filesystem::path& url) = 0;
    virtual void openFolderInFileManager(const std::filesystem::path& url) = 0;
    virtual void copyPath(const std::string& path) = 0;
    virtual void transcribeItems(const std::vector<FileItem>& items) = 0;
    // The selected items, else the focused one, else none.
    virtual void transcribeSelectedOrFocused() = 0;
    virtual void setAutomaticTranscriptionExcluded(const std::filesystem::path& url, bool excluded) = 0;
    virtual void performCapabilityAction(const InspectorFolderIntelligenceCapability& capability,
                                         const std::filesystem::path& folder) = 0;
    virtual void manageFolderIntelligence() = 0;
    virtual void jumpToOutlineEntry(const DocumentOutline::Target& target) = 0;
    virtual void jumpToDocumentLocation(const DocumentOutline::Target& target) = 0;
};

void performInspectorAction(const InspectorAction& action, InspectorActionCalls& calls);

// Keeps each call as one JSON object: {"call": "revealInFileManager",
// "argument": "/a/b.mov"}, with "excluded", "capability" or "items" where
// the call has them (tools, tests, benchmarks).
class InspectorActionRecorder final : public InspectorActionCalls {
public:
    Json calls = Json::array();
    // "revealInFileManager /a/b.mov", one line a call.
    std::vector<std::string> lines() const;
    void revealInFileManager(const std::filesystem::path& url) override;
    void openFolderInFileManager(const std::filesystem::path& url) override;
    void copyPath(const std::string& path) override;
    void transcribeItems(const std::vector<FileItem>& items) override;
    void transcribeSelectedOrFocused() override;
    void setAutomaticTranscriptionExcluded(const std::filesystem::path& url, bool excluded) override;
    void performCapabilityAction(const InspectorFolderIntelligenceCapability& capability,
                                 const std::filesystem::path& folder) override;
    void manageFolderIntelligence() override;
    void jumpToOutlineEntry(const DocumentOutline::Target& target) override;
    void jumpToDocumentLocation(const DocumentOutline::Target& target) override;

private:
    void add(const char* call, const std::string& argument);
};

struct InspectorContentRow {
    // metadata: label and value; path: the path row; caption and note: the
    // text in value; divider: nothing.
    enum class Style { metadata = 1, path, caption, note, divider };
    Style style = Style::metadata;
    std::string label;
    std::string value;
    std::string identifier;
    friend bool operator==(const InspectorContentRow&, const InspectorContentRow&) = default;
};

struct InspectorContentButton {
    std::string title;
    std::string identifier;
    std::string help;
    bool enabled = true;
    InspectorAction action;
    friend bool operator==(const InspectorContentButton&, const InspectorContentButton&) = default;
};

// One capability of the inspected folder.
struct InspectorCapabilityRow {
    InspectorFolderIntelligenceCapability capability;
    std::optional<std::string> subtitle;  // "Not currently available", or the id of a manage-only capability
    bool showsSwitch = false;             // transcription and Visual Search; the others show stateText
    std::string stateText;                // "On" or "Off" without a switch
    bool switchEnabled = false;
    std::string identifier;
    std::string toggleIdentifier;
    InspectorAction action;
    friend bool operator==(const InspectorCapabilityRow&, const InspectorCapabilityRow&) = default;
};

// One block: rows, capability rows, buttons (in one horizontal row), then
// the footer rows (notes).
struct InspectorContent {
    std::vector<InspectorContentRow> rows;
    std::vector<InspectorCapabilityRow> capabilities;
    std::vector<InspectorContentButton> buttons;
    std::vector<InspectorContentRow> footer;
    friend bool operator==(const InspectorContent&, const InspectorContent&) = default;
};

// ---- Shared blocks -----------------------------------------------------

// "Folder", "Image", "Video", "Audio", "Document", "Other".
std::string inspectorKindName(MediaKind kind);
InspectorContentRow metadataRow(std::string label, std::string value, std::string identifier = {});
// Label "Path", identifier "pane.inspector.path".
InspectorContentRow pathRow(const std::filesystem::path& path);
// "Open in File Manager" for a folder, else "Show in File Manager"; "Copy Path".
std::vector<InspectorContentButton> fileActionButtons(bool isDirectory, const std::filesystem::path& url);

// ---- One file or folder ------------------------------------------------

// What the image viewer state holds, whichever image it shows.
struct InspectorImageViewerFacts {
    std::optional<std::filesystem::path> loadedURL;
    std::optional<PixelSize> pixelSize;
    std::optional<std::string> colorSpaceName;
    std::optional<std::string> captureDate;
    std::optional<FileTypeFacts> typeFacts;
    friend bool operator==(const InspectorImageViewerFacts&, const InspectorImageViewerFacts&) = default;
};

// The image viewer's facts for the image it has loaded, else stateFacts
// (the state's cached, listed or extension facts).
FileTypeFacts inspectedTypeFacts(const FileItem& item, const InspectorImageViewerFacts& image,
                                 const FileTypeFacts& stateFacts);
// Dimensions, Color Space and Capture Date of an image; Resolution and
// Duration of a video; Duration of audio; nothing for the others.
std::vector<InspectorContentRow> mediaDetailRows(const FileItem& item, const InspectorImageViewerFacts& image);
// Name, Kind, Format, Codecs, Availability (files only), Path, Modified,
// Size, the kind's rows; the two file action buttons. observed: what the
// file access coordinator recorded for the URL, if anything.
InspectorContent fileInfoContent(const FileItem& item, const std::optional<FileAvailabilityState>& observed,
                                 const FileTypeFacts& typeFacts, const InspectorImageViewerFacts& image);

// ---- Folder intelligence -----------------------------------------------

InspectorCapabilityRow capabilityRow(const InspectorFolderIntelligenceCapability& capability,
                                     const std::filesystem::path& directory);
// The rows in list order, then "Manage Folder Intelligence…".
InspectorContent folderIntelligenceControls(const std::vector<InspectorFolderIntelligenceCapability>& capabilities,
                                            const std::filesystem::path& directory);

// ---- Transcription -----------------------------------------------------

// What the transcription controls read; paths with links resolved.
struct InspectorTranscriptionFacts {
    TranscriptStatus status = TranscriptStatus::none();
    // A sidecar lies beside the file; none while the probe has not answered.
    std::optional<bool> sidecarExists;
    bool folderIsAutomatic = false;  // the parent is among the enabled directories
    bool isExcluded = false;         // the file is among the automatic exclusions
    friend bool operator==(const InspectorTranscriptionFacts&, const InspectorTranscriptionFacts&) = default;
};

// The facts from the coordinator's sets; resolvedFile and resolvedParent are
// the file's and its folder's paths with links resolved.
InspectorTranscriptionFacts transcriptionFacts(const TranscriptStatus& status, std::optional<bool> sidecarExists,
                                               const std::string& resolvedFile, const std::string& resolvedParent,
                                               const std::set<std::string>& enabledDirectories,
                                               const std::set<std::string>& automaticExclusionPaths);
// The sidecar beside a media file: its path followed by ".transcript.json".
std::filesystem::path transcriptSidecarPath(const std::filesystem::path& media);
// Status row, "Re-transcribe" or "Transcribe Once", the exclusion button in
// an automatic folder, the note.
InspectorContent transcriptionControls(const FileItem& item, const InspectorTranscriptionFacts& facts);
// "Transcribe Selected Once" and its note.
InspectorContent transcribeSelectionControls();

// ---- Several items and the current folder ------------------------------

// Sizes summed without wrapping: a total past the 64-bit range stays at its
// largest value.
SelectionSizeTotals selectionTotals(const std::vector<FileItem>& items);
// Items whose kind is image, video, audio or document.
std::int64_t viewableCount(const std::vector<FileItem>& items);
// Selected, Files, Folders, Viewable Files, the size row; with a focused
// item a divider, Active Item, Kind, the path row and its action buttons.
InspectorContent selectionSummary(std::int64_t itemCount, std::int64_t fileCount, std::int64_t folderCount,
                                  std::int64_t viewable, const SelectionSizeTotals& totals,
                                  const std::optional<FileItem>& focused, const QLocale& locale);
// "Current Folder", Name, Items (every listed item), the path row; the
// folder's action buttons.
InspectorContent currentFolderInfo(const std::filesystem::path& folder, std::size_t itemCount);
// Info, Folder Intelligence, Output.
std::vector<InspectorSection> currentFolderSections();

// ---- The viewer and document navigation --------------------------------

// What the open viewer publishes.
struct InspectorViewerFacts {
    ViewerMode mode = ViewerMode::browser;
    double zoomScale = 1;
    double currentTime = 0;
    double playbackRate = 1;
    double volume = 1;
    bool isMuted = false;
    std::optional<std::int64_t> words;
    friend bool operator==(const InspectorViewerFacts&, const InspectorViewerFacts&) = default;
};

// "Browser", "Image Viewer", "Video Viewer", "Audio Viewer", "Document Viewer", "File Preview".
std::string viewerModeDisplayName(ViewerMode mode);
// "150%": the value × 100 truncated toward zero; "—" when not finite.
std::string percentText(double value);
// "0.5x" ("%.1fx" in the C locale); "—" when not finite.
std::string rateText(double rate);
// Words (grouped in the locale) and "About N min" at 238 words a minute, at least 1.
std::vector<InspectorContentRow> readingStatsRows(std::int64_t words, const QLocale& locale);
// Zoom; Position, Rate, Volume (and Muted for video); the document note
// with its reading statistics in footer; otherwise State.
InspectorContent viewerRows(const FileItem& item, const InspectorViewerFacts& facts, const QLocale& locale);

struct InspectorOutlineRow {
    std::string title;
    int indent = 0;  // points: (level - the outline's smallest level) × 12
    bool isCurrent = false;
    std::string identifier;  // "inspector.document.outline.row.<i>"
    DocumentOutline::Target target;
    int position = 0;
    friend bool operator==(const InspectorOutlineRow&, const InspectorOutlineRow&) = default;
};

// One row per entry; a row is current when its target equals current.
std::vector<InspectorOutlineRow> outlineList(const std::vector<DocumentOutline::Entry>& entries,
                                             const std::optional<DocumentOutline::Target>& current);
// The chapter under the playback time (currentChapterIndex), as its target.
std::optional<DocumentOutline::Target> currentChapterTarget(const std::vector<DocumentOutline::Entry>& entries,
                                                            double time);
// "Page 3" for index 2, and its identifier "inspector.document.pages.row.2".
std::string pageRowTitle(int index);
std::string pageRowIdentifier(int index);
InspectorAction pageRowAction(int index);
// Rows of a list of pageCount pages: none when absent or below 1.
int pageListCount(std::optional<int> pageCount);

// ---- JSON (tovrin-dev inspector rows|viewer) ---------------------------

Json inspectorContentJson(const InspectorContent& content);
Json inspectorActionJson(const InspectorAction& action);
Json inspectorOutlineJson(const std::vector<InspectorOutlineRow>& rows);

}  // namespace tovrin

namespace tovrin {

// ---- Descriptions (tovrin-dev inspector rows|viewer) -------------------
//
// The form (see inspector_sections_description.cpp): the selection, current
// folder and its item count, the coordinator's sets and statuses, the
// folder's capabilities, the files that have a sidecar.

// A real file in place of the described focus: its own type facts and
// whether a sidecar lies beside it.
struct InspectorRealItem {
    FileItem item;
    FileTypeFacts typeFacts;
    bool sidecarExists = false;
};

// Every content block the selection shows, by name ("fileInfo",
// "transcription", "folderIntelligence", "currentFolder",
// "selectionSummary", "selectionTotals", "transcribeSelection").
// json::DecodingError for a description that does not read.
Json describeInspectorContents(const Json& fixture, const QLocale& locale, const std::optional<InspectorRealItem>& real);
// Uses the action ("copy-path", "reveal", "transcribe", "exclude", "toggle"
// with a capability id, "manage") of the blocks shown and answers the calls
// it made. json::DecodingError also when the blocks offer no such action.
Json describeInspectorAction(const Json& fixture, const QLocale& locale, const std::optional<InspectorRealItem>& real,
                             const std::string& action, const std::string& argument);
// The viewer rows, outline, pages and chapters of a described viewer; the
// outline of a real document in place of the described one.
Json describeInspectorViewer(const Json& fixture, const QLocale& locale, const std::optional<DocumentOutline>& document);

}  // namespace tovrin
