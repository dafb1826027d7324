/*
 * Builds the inspector's content as plain values: rows of text, buttons, capability rows and
 * footers for a file, a folder, a selection, a transcript or an open viewer. Each button carries
 * an InspectorAction describing what to do, and performInspectorAction later turns that value into
 * one call on InspectorActionCalls. The builders keep no state between calls, so their output
 * depends on the facts passed in. The last part writes the same values as JSON, and
 * InspectorActionRecorder logs the calls it receives instead of performing them.
 */
#include "Tovrin/appstate/inspector_section_contents.h"

#include "Tovrin/momentinterval/moment_interval.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrin {

namespace {

// Shown by percentText and rateText in place of a number that is infinite or not a number.
constexpr const char* kNotFinite = "\u2014";

std::string countText(std::int64_t value) { return std::to_string(value); }

// Sets only the kind and the path. Callers must add the item, capability, target or excluded flag
// that the kind needs, because performInspectorAction skips kinds whose optional payload is empty.
InspectorAction actionOf(InspectorAction::Kind kind, std::filesystem::path url) {
    InspectorAction action;
    action.kind = kind;
    action.url = std::move(url);
    return action;
}

std::string sizeText(const PixelSize& size) { return countText(size.width) + "\u00d7" + countText(size.height); }

// A note keeps its text in the value and leaves label and identifier empty, so readers of rows
// must look at the value for every style that shows text.
InspectorContentRow noteRow(std::string text) {
    return {InspectorContentRow::Style::note, {}, std::move(text), {}};
}

InspectorContentButton contentButton(std::string title, std::string identifier, std::string help, InspectorAction action) {
    return {std::move(title), std::move(identifier), std::move(help), true, std::move(action)};
}

}  // namespace

// These names become the "kind" text in inspectorActionJson, so renaming one changes that output.
// The final return is reached only by a value outside the enum.
const char* inspectorActionKindName(InspectorAction::Kind kind) {
    using Kind = InspectorAction::Kind;
    switch (kind) {
    case Kind::revealInFileManager: return "revealInFileManager";
    case Kind::openFolderInFileManager: return "openFolderInFileManager";
    case Kind::copyPath: return "copyPath";
    case Kind::transcribeItem: return "transcribeItem";
    case Kind::transcribeSelection: return "transcribeSelection";
    case Kind::setAutomaticTranscriptionExcluded: return "setAutomaticTranscriptionExcluded";
    case Kind::capability: return "capability";
    case Kind::manageFolderIntelligence: return "manageFolderIntelligence";
    case Kind::outlineEntry: return "outlineEntry";
    case Kind::page: return "page";
    }
    return "copyPath";
}

// Dispatches by kind, with at most one call per action. The payload fields are optional and are
// tested before use, so an action built without its item, capability or target does nothing.
void performInspectorAction(const InspectorAction& action, InspectorActionCalls& calls) {
    using Kind = InspectorAction::Kind;
    switch (action.kind) {
    case Kind::revealInFileManager: return calls.revealInFileManager(action.url);
    case Kind::openFolderInFileManager: return calls.openFolderInFileManager(action.url);
    // The path is handed over as text, not as a file reference, because the button promises the
    // full path as text.
    case Kind::copyPath: return calls.copyPath(action.url.string());
    case Kind::transcribeItem:
        // A single item is wrapped in a one-element list, since the receiving call takes several.
        if (action.item) calls.transcribeItems({*action.item});
        return;
    case Kind::transcribeSelection: return calls.transcribeSelectedOrFocused();
    case Kind::setAutomaticTranscriptionExcluded:
        return calls.setAutomaticTranscriptionExcluded(action.url, action.excluded);
    case Kind::capability:
        if (action.capability) calls.performCapabilityAction(*action.capability, action.url);
        return;
    case Kind::manageFolderIntelligence: return calls.manageFolderIntelligence();
    case Kind::outlineEntry:
        if (action.target) calls.jumpToOutlineEntry(*action.target);
        return;
    case Kind::page:
        if (action.target) calls.jumpToDocumentLocation(*action.target);
        return;
    }
}

// ---- Shared blocks ---------------------------------------------------------

std::string inspectorKindName(MediaKind kind) {
    switch (kind) {
    case MediaKind::folder: return "Folder";
    case MediaKind::image: return "Image";
    case MediaKind::video: return "Video";
    case MediaKind::audio: return "Audio";
    case MediaKind::document: return "Document";
    case MediaKind::other: return "Other";
    }
    return "Other";
}

InspectorContentRow metadataRow(std::string label, std::string value, std::string identifier) {
    return {InspectorContentRow::Style::metadata, std::move(label), std::move(value), std::move(identifier)};
}

InspectorContentRow pathRow(const std::filesystem::path& path) {
    return {InspectorContentRow::Style::path, "Path", path.string(), InteractionID::Pane::inspectorPath};
}

// Gives two buttons in a fixed order. A folder is opened while a file is revealed, yet both
// variants of the first button share one identifier, so a lookup by identifier works without
// knowing the item's type.
std::vector<InspectorContentButton> fileActionButtons(bool isDirectory, const std::filesystem::path& url) {
    InspectorAction fileManager = actionOf(
        isDirectory ? InspectorAction::Kind::openFolderInFileManager : InspectorAction::Kind::revealInFileManager, url);
    return {contentButton(isDirectory ? "Open in File Manager" : "Show in File Manager",
                   InteractionID::Pane::inspectorFileManagerAction,
                   isDirectory ? "Open this folder in the file manager" : "Show this file in the file manager",
                   std::move(fileManager)),
            contentButton("Copy Path", InteractionID::Pane::inspectorCopyPath, "Copy the full path as text",
                   actionOf(InspectorAction::Kind::copyPath, url))};
}

// ---- One file or folder ----------------------------------------------------

FileTypeFacts inspectedTypeFacts(const FileItem& item, const InspectorImageViewerFacts& image,
                                 const FileTypeFacts& stateFacts) {
    // The viewer's facts are used only when it holds this very image; otherwise they would
    // describe another file. The comparison is textual, so "/a/./b.png" equals "/a/b.png", but a
    // link and its target do not match.
    if (item.mediaKind == MediaKind::image && image.loadedURL && image.typeFacts &&
        image.loadedURL->lexically_normal() == item.url.lexically_normal())
        return *image.typeFacts;
    return stateFacts;
}

// Adds only the rows whose value is known, so the result may be empty. Folders, documents and
// other kinds get none.
std::vector<InspectorContentRow> mediaDetailRows(const FileItem& item, const InspectorImageViewerFacts& image) {
    std::vector<InspectorContentRow> rows;
    // Shared by video and audio; an item without a duration text adds no row.
    const auto duration = [&] {
        if (const auto text = item.durationText()) rows.push_back(metadataRow("Duration", *text));
    };
    switch (item.mediaKind) {
    case MediaKind::image:
        // The viewer's facts whichever image it holds, as the image viewer publishes them.
        if (const auto& size = image.pixelSize ? image.pixelSize : item.pixelSize)
            rows.push_back(metadataRow("Dimensions", sizeText(*size)));
        if (image.colorSpaceName) rows.push_back(metadataRow("Color Space", *image.colorSpaceName));
        if (image.captureDate) rows.push_back(metadataRow("Capture Date", *image.captureDate));
        break;
    case MediaKind::video:
        if (item.pixelSize) rows.push_back(metadataRow("Resolution", sizeText(*item.pixelSize)));
        duration();
        break;
    case MediaKind::audio: duration(); break;
    default: break;
    }
    return rows;
}

// Rows appear in the order they are pushed. Format, codecs, availability and media details are for
// files only, while the path, the buttons and any known date or size are given for folders as
// well.
InspectorContent fileInfoContent(const FileItem& item, const std::optional<FileAvailabilityState>& observed,
                                 const FileTypeFacts& typeFacts, const InspectorImageViewerFacts& image) {
    InspectorContent content;
    content.rows.push_back(metadataRow("Name", item.displayName, InteractionID::Pane::inspectorSelectedItem));
    content.rows.push_back(metadataRow("Kind", inspectorKindName(item.mediaKind)));
    if (!item.isDirectory) {
        content.rows.push_back(metadataRow("Format", typeFacts.formatDescription(), "inspector.file.format"));
        std::string codecs;
        // Video codecs come before audio codecs in one comma-separated text: lists {"h264"} and
        // {"aac"} give "h264, aac". The separator is left out while the text is empty, so a file
        // with only audio codecs does not start with a comma.
        for (const auto* list : {&typeFacts.videoCodecs, &typeFacts.audioCodecs})
            for (const std::string& codec : *list) codecs += (codecs.empty() ? "" : ", ") + codec;
        if (!codecs.empty()) content.rows.push_back(metadataRow("Codecs", codecs, "inspector.file.codecs"));
        // A freshly observed state wins over the one stored in the item. If the result is unknown,
        // the row is left out rather than shown as unknown.
        const FileAvailabilityState availability = observed.value_or(item.availability);
        if (availability.kind != FileAvailabilityState::Kind::unknown)
            content.rows.push_back(
                metadataRow("Availability", availability.displayText(), "inspector.file.availability"));
    }
    content.rows.push_back(pathRow(item.url));
    if (item.modifiedDate) content.rows.push_back(metadataRow("Modified", formatItemDate(*item.modifiedDate)));
    if (item.fileSize) content.rows.push_back(metadataRow("Size", formatByteCount(*item.fileSize)));
    if (!item.isDirectory)
        for (InspectorContentRow& row : mediaDetailRows(item, image)) content.rows.push_back(std::move(row));
    content.buttons = fileActionButtons(item.isDirectory, item.url);
    return content;
}

// ---- Folder intelligence ---------------------------------------------------

InspectorCapabilityRow capabilityRow(const InspectorFolderIntelligenceCapability& capability,
                                     const std::filesystem::path& directory) {
    InspectorCapabilityRow row;
    row.capability = capability;
    // Being unavailable outranks the other subtitle: a manage-only capability that is unavailable
    // shows the notice, not its id. An available one that can be toggled has no subtitle.
    if (capability.availability != LibraryDirectoryAvailability::available)
        row.subtitle = "Not currently available";
    else if (capability.action == InspectorCapabilityAction::manageOnly)
        row.subtitle = capability.id;
    row.showsSwitch = capability.action != InspectorCapabilityAction::manageOnly;
    if (!row.showsSwitch) row.stateText = capability.enabled ? "On" : "Off";
    // A switch can be visible but disabled, when the capability has one and canToggle is false. A
    // manage-only row never has an enabled switch, whatever canToggle says.
    row.switchEnabled = row.showsSwitch && capability.canToggle;
    row.identifier = InteractionID::Pane::inspectorCapability(capability.id);
    row.toggleIdentifier = InteractionID::Pane::inspectorCapabilityToggle(capability.id);
    row.action = actionOf(InspectorAction::Kind::capability, directory);
    row.action.capability = capability;
    return row;
}

// The manage button is added even when there are no capabilities, so the settings stay reachable
// from an empty list.
InspectorContent folderIntelligenceControls(const std::vector<InspectorFolderIntelligenceCapability>& capabilities,
                                            const std::filesystem::path& directory) {
    InspectorContent content;
    for (const InspectorFolderIntelligenceCapability& capability : capabilities)
        content.capabilities.push_back(capabilityRow(capability, directory));
    content.buttons.push_back(contentButton("Manage Folder Intelligence\u2026",
                                     InteractionID::Pane::inspectorManageFolderIntelligence,
                                     "Open the transcription settings, where every folder capability is managed",
                                     actionOf(InspectorAction::Kind::manageFolderIntelligence, directory)));
    return content;
}

// ---- Transcription ---------------------------------------------------------

InspectorTranscriptionFacts transcriptionFacts(const TranscriptStatus& status, std::optional<bool> sidecarExists,
                                               const std::string& resolvedFile, const std::string& resolvedParent,
                                               const std::set<std::string>& enabledDirectories,
                                               const std::set<std::string>& automaticExclusionPaths) {
    return {status, sidecarExists, enabledDirectories.contains(resolvedParent),
            automaticExclusionPaths.contains(resolvedFile)};
}

std::filesystem::path transcriptSidecarPath(const std::filesystem::path& media) {
    // The suffix is appended and the media extension kept: "clip.mp4" gives
    // "clip.mp4.transcript.json". Replacing the extension would make "clip.mp4" and "clip.mov"
    // share one transcript.
    return media.string() + ".transcript.json";
}

InspectorContent transcriptionControls(const FileItem& item, const InspectorTranscriptionFacts& facts) {
    InspectorContent content;
    content.rows.push_back(metadataRow("Status", facts.status.label()));
    InspectorAction transcribe = actionOf(InspectorAction::Kind::transcribeItem, item.url);
    transcribe.item = item;
    // An unknown sidecar state counts as no sidecar, so the button then says "Transcribe Once" and
    // does not speak of replacing anything.
    const bool again = facts.sidecarExists.value_or(false);
    content.buttons.push_back(contentButton(again ? "Re-transcribe" : "Transcribe Once", InteractionID::Pane::inspectorTranscribe,
                                     again ? "Transcribe this file again, replacing its transcript"
                                           : "Transcribe this file once, without turning on its folder",
                                     std::move(transcribe)));
    // Excluding a file has meaning only while its folder is transcribed automatically, so
    // otherwise the button is absent.
    if (facts.folderIsAutomatic) {
        InspectorAction exclusion = actionOf(InspectorAction::Kind::setAutomaticTranscriptionExcluded, item.url);
        // The action carries the state wanted after the click, not the present one: for a file now
        // excluded it is false, which goes with the "Allow" title.
        exclusion.excluded = !facts.isExcluded;
        content.buttons.push_back(contentButton(
            facts.isExcluded ? "Allow Automatic Transcription" : "Exclude from Automatic Transcription",
            InteractionID::Pane::inspectorTranscriptionExclusion,
            facts.isExcluded ? "Let this folder's automatic transcription include this file again"
                             : "Leave this file out of this folder's automatic transcription",
            std::move(exclusion)));
    }
    // Why the sidecar cannot be read, and that transcribing again replaces it.
    if (facts.status.kind() == TranscriptStatus::Kind::unreadable && facts.status.message())
        content.footer.push_back(noteRow(unreadableTranscriptText(*facts.status.message())));
    content.footer.push_back(noteRow("One-time transcription does not change this folder\u2019s continuous setting."));
    return content;
}

// The action carries neither path nor items. The receiver works out the selection when the button
// is used, so a selection changed since then is respected.
InspectorContent transcribeSelectionControls() {
    InspectorContent content;
    content.buttons.push_back(contentButton("Transcribe Selected Once", InteractionID::Pane::inspectorTranscribeSelected,
                                     "Transcribe the selected video and audio once",
                                     actionOf(InspectorAction::Kind::transcribeSelection, {})));
    content.footer.push_back(noteRow("Uses selected video and audio without turning on folder automation."));
    return content;
}

// ---- Several items and the current folder ----------------------------------

SelectionSizeTotals selectionTotals(const std::vector<FileItem>& items) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    SelectionSizeTotals totals;
    for (const FileItem& item : items) {
        if (item.isDirectory) continue;
        ++totals.files;
        if (!item.fileSize) continue;
        ++totals.measuredFiles;
        // A size is never negative on disk; one that is adds nothing rather than shrinking the total.
        const std::int64_t size = std::max<std::int64_t>(*item.fileSize, 0);
        // The sum stops at the largest 64-bit value instead of overflowing. The test subtracts
        // rather than adds, which cannot overflow because both numbers are at least zero: with 10
        // left below the limit, a size of 11 yields the limit and a size of 10 is added exactly.
        totals.bytes = size > kLargest - totals.bytes ? kLargest : totals.bytes + size;
    }
    // Everything not counted as a file was a directory, so the two counts always add up to the
    // number of items.
    totals.folders = static_cast<std::int64_t>(items.size()) - totals.files;
    return totals;
}

// Counts by media kind alone; folders and items of kind "other" are left out.
std::int64_t viewableCount(const std::vector<FileItem>& items) {
    return std::count_if(items.begin(), items.end(), [](const FileItem& item) {
        return item.mediaKind == MediaKind::image || item.mediaKind == MediaKind::video ||
               item.mediaKind == MediaKind::audio || item.mediaKind == MediaKind::document;
    });
}

InspectorContent selectionSummary(std::int64_t itemCount, std::int64_t fileCount, std::int64_t folderCount,
                                  std::int64_t viewable, const SelectionSizeTotals& totals,
                                  const std::optional<FileItem>& focused, const QLocale& locale) {
    InspectorContent content;
    content.rows = {metadataRow("Selected", countText(itemCount) + " items"), metadataRow("Files", countText(fileCount)),
                    metadataRow("Folders", countText(folderCount)), metadataRow("Viewable Files", countText(viewable))};
    // The total is complete only without folders, whose contents are not measured, and with a size
    // for every file. Three files of which two have a size are labelled "Known File Size".
    const bool complete = totals.folders == 0 && totals.measuredFiles == totals.files;
    content.rows.push_back(
        metadataRow(complete ? "Total File Size" : "Known File Size",
                    measuredSizeSummary(totals.bytes, totals.measuredFiles, totals.files, totals.folders, locale)));
    // The focused item supplies the only buttons, so a selection without one offers no file
    // actions here.
    if (focused) {
        content.rows.push_back({InspectorContentRow::Style::divider, {}, {}, {}});
        content.rows.push_back(metadataRow("Active Item", focused->displayName));
        content.rows.push_back(metadataRow("Kind", inspectorKindName(focused->mediaKind)));
        content.rows.push_back(pathRow(focused->url));
        content.buttons = fileActionButtons(focused->isDirectory, focused->url);
    }
    return content;
}

InspectorContent currentFolderInfo(const std::filesystem::path& folder, std::size_t itemCount) {
    InspectorContent content;
    std::string name = folder.filename().string();
    // A path ending in a separator has no file name: "/" would give an empty name, so the whole
    // path is shown instead.
    if (name.empty()) name = folder.string();
    content.rows = {{InspectorContentRow::Style::caption, {}, "Current Folder", InteractionID::Pane::inspectorCurrentFolder},
                    metadataRow("Name", name),
                    metadataRow("Items", std::to_string(itemCount)),
                    pathRow(folder)};
    content.buttons = fileActionButtons(true, folder);
    return content;
}

std::vector<InspectorSection> currentFolderSections() {
    return {{InspectorSectionKind::currentFolderInfo, "Info", InspectorSectionFlag::info},
            {InspectorSectionKind::currentFolderIntelligence, "Folder Intelligence", InspectorSectionFlag::intelligence},
            {InspectorSectionKind::currentFolderOutput, "Output", InspectorSectionFlag::output}};
}

// ---- The viewer and document navigation ------------------------------------

std::string viewerModeDisplayName(ViewerMode mode) {
    switch (mode) {
    case ViewerMode::browser: return "Browser";
    case ViewerMode::image: return "Image Viewer";
    case ViewerMode::video: return "Video Viewer";
    case ViewerMode::audio: return "Audio Viewer";
    case ViewerMode::document: return "Document Viewer";
    case ViewerMode::filePreview: return "File Preview";
    }
    return "Browser";
}

// Truncates rather than rounds, so 0.999 shows as 99% and 100% appears only once it is reached.
std::string percentText(double value) {
    if (!std::isfinite(value)) return kNotFinite;
    const double percent = std::trunc(value * 100);
    // A finite value can still become infinite when multiplied by 100, for example 1e307, so the
    // product is checked again.
    if (!std::isfinite(percent)) return kNotFinite;
    // Fixed notation, no fraction: a huge scale stays digits, never a cast out of range.
    return QString::number(percent == 0 ? 0.0 : percent, 'f', 0).toStdString() + "%";
}

std::string rateText(double rate) {
    if (!std::isfinite(rate)) return kNotFinite;
    return QString::asprintf("%.1fx", rate).toStdString();
}

std::vector<InspectorContentRow> readingStatsRows(std::int64_t words, const QLocale& locale) {
    // Minutes are rounded up at 238 words each and never fall below one: 238 words give 1, 239
    // give 2, and 0 still gives 1. Adding the remainder test to the quotient avoids the overflow
    // that adding 237 first could cause near the largest value.
    const std::int64_t minutes = std::max<std::int64_t>(1, words / 238 + (words % 238 > 0 ? 1 : 0));
    return {metadataRow("Words", locale.toString(static_cast<qlonglong>(words)).toStdString()),
            metadataRow("Reading time", "About " + countText(minutes) + " min")};
}

// Chooses one set of rows from the item's kind and the open viewer. Image, video and audio items
// need the matching viewer to be open, otherwise the live figures would belong to something else;
// such items fall through to the plain "State" row, as folders do.
InspectorContent viewerRows(const FileItem& item, const InspectorViewerFacts& facts, const QLocale& locale) {
    InspectorContent content;
    const bool file = !item.isDirectory;
    if (file && item.mediaKind == MediaKind::image && facts.mode == ViewerMode::image) {
        content.rows.push_back(metadataRow("Zoom", percentText(facts.zoomScale)));
    } else if (file && ((item.mediaKind == MediaKind::video && facts.mode == ViewerMode::video) ||
                        (item.mediaKind == MediaKind::audio && facts.mode == ViewerMode::audio))) {
        content.rows.push_back(metadataRow("Position", MomentCitation::timestamp(facts.currentTime)));
        content.rows.push_back(metadataRow("Rate", rateText(facts.playbackRate)));
        content.rows.push_back(metadataRow("Volume", percentText(facts.volume)));
        // Reached for video or audio, so the mode decides here: audio gets no "Muted" row.
        if (facts.mode == ViewerMode::video) content.rows.push_back(metadataRow("Muted", facts.isMuted ? "Yes" : "No"));
    } else if (file && item.mediaKind == MediaKind::document) {
        content.rows.push_back(noteRow("Read-only Document Viewer"));
        // Statistics need at least one word. An unknown or zero count leaves the footer empty,
        // which avoids claiming a minute of reading for an empty document.
        if (facts.words && *facts.words >= 1) {
            content.footer = readingStatsRows(*facts.words, locale);
            // Every statistics row gets the same identifier, so they are found as a group and not
            // one by one.
            for (InspectorContentRow& row : content.footer) row.identifier = InteractionID::Document::readingStats;
        }
    } else {
        content.rows.push_back(metadataRow("State", viewerModeDisplayName(facts.mode)));
    }
    return content;
}

// Indents are relative to the shallowest entry in the list, not to level 1: levels 2, 3, 2 give
// indents 0, 12, 0. Taking the minimum over all entries keeps indents from going negative when the
// first entry is not the shallowest.
std::vector<InspectorOutlineRow> outlineList(const std::vector<DocumentOutline::Entry>& entries,
                                             const std::optional<DocumentOutline::Target>& current) {
    int minimum = 1;
    if (!entries.empty()) {
        minimum = entries.front().level;
        for (const DocumentOutline::Entry& entry : entries) minimum = std::min(minimum, entry.level);
    }
    std::vector<InspectorOutlineRow> rows;
    rows.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const DocumentOutline::Entry& entry = entries[index];
        // Entries are compared by target, so several rows can be marked current if they share one.
        // The row identifier comes from the position in this list and changes when entries are
        // added before it.
        rows.push_back({entry.title, (entry.level - minimum) * 12, current && *current == entry.target,
                        InteractionID::Document::outlineRow(static_cast<std::int64_t>(index)), entry.target,
                        entry.position});
    }
    return rows;
}

std::optional<DocumentOutline::Target> currentChapterTarget(const std::vector<DocumentOutline::Entry>& entries,
                                                            double time) {
    const auto index = currentChapterIndex(entries, time);
    // The index is used without a range check, so it must refer to this same list of entries. No
    // current chapter gives an empty target.
    return index ? std::optional(entries[*index].target) : std::nullopt;
}

// Page indexes start at zero and titles at one, so index 4 reads "Page 5". Widening before the
// addition keeps the largest int from overflowing.
std::string pageRowTitle(int index) { return "Page " + std::to_string(static_cast<std::int64_t>(index) + 1); }

std::string pageRowIdentifier(int index) { return InteractionID::Document::pageRow(index); }

InspectorAction pageRowAction(int index) {
    InspectorAction action = actionOf(InspectorAction::Kind::page, {});
    // The target keeps the zero-based index; only the title is shifted by one.
    action.target = DocumentOutline::Page{index};
    return action;
}

// An unknown, zero or negative count becomes 0, so callers can loop up to the result without
// further checks.
int pageListCount(std::optional<int> pageCount) { return pageCount && *pageCount >= 1 ? *pageCount : 0; }

// ---- JSON ------------------------------------------------------------------

namespace {

const char* rowStyleName(InspectorContentRow::Style style) {
    switch (style) {
    case InspectorContentRow::Style::metadata: return "metadata";
    case InspectorContentRow::Style::path: return "path";
    case InspectorContentRow::Style::caption: return "caption";
    case InspectorContentRow::Style::note: return "note";
    case InspectorContentRow::Style::divider: return "divider";
    }
    return "metadata";
}

// Writes an object with a single key that names the type of target. The last branch takes whatever
// alternative remains and reads its seconds, so a new alternative without that field would not
// compile until it has a branch.
Json targetJson(const DocumentOutline::Target& target) {
    return std::visit(
        [](const auto& value) -> Json {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, DocumentOutline::Anchor>) return {{"anchor", value.name}};
            else if constexpr (std::is_same_v<T, DocumentOutline::Page>) return {{"page", value.index}};
            else if constexpr (std::is_same_v<T, DocumentOutline::HtmlFragment>) return {{"htmlFragment", value.fragment}};
            else return {{"mediaTime", value.seconds}};
        },
        target);
}

Json contentRowsJson(const std::vector<InspectorContentRow>& rows) {
    Json array = Json::array();
    for (const InspectorContentRow& row : rows) {
        Json entry = {{"style", rowStyleName(row.style)}, {"label", row.label}, {"value", row.value}};
        // The key is always present; an empty identifier is written as null, so readers can tell
        // "none" from a real name.
        entry["identifier"] = row.identifier.empty() ? Json(nullptr) : Json(row.identifier);
        array.push_back(std::move(entry));
    }
    return array;
}

}  // namespace

// Common form of a log entry. The argument is always text, because lines() reads it back as a
// string and a number there would make that read throw.
void InspectorActionRecorder::add(const char* call, const std::string& argument) {
    calls.push_back({{"call", call}, {"argument", argument}});
}
void InspectorActionRecorder::revealInFileManager(const std::filesystem::path& url) { add("revealInFileManager", url.string()); }
void InspectorActionRecorder::openFolderInFileManager(const std::filesystem::path& url) {
    add("openFolderInFileManager", url.string());
}
void InspectorActionRecorder::copyPath(const std::string& path) { add("copyPath", path); }
void InspectorActionRecorder::transcribeItems(const std::vector<FileItem>& items) {
    Json paths = Json::array();
    for (const FileItem& item : items) paths.push_back(item.url.string());
    // The argument is the item count as text, while the paths go under "items", which lines() does
    // not print.
    calls.push_back({{"call", "transcribeItems"}, {"argument", std::to_string(items.size())}, {"items", paths}});
}
void InspectorActionRecorder::transcribeSelectedOrFocused() { add("transcribeSelectedOrFocused", ""); }
void InspectorActionRecorder::setAutomaticTranscriptionExcluded(const std::filesystem::path& url, bool excluded) {
    calls.push_back({{"call", "setAutomaticTranscriptionExcluded"}, {"argument", url.string()}, {"excluded", excluded}});
}
void InspectorActionRecorder::performCapabilityAction(const InspectorFolderIntelligenceCapability& capability,
                                                      const std::filesystem::path& folder) {
    calls.push_back(
        {{"call", "performInspectorCapabilityAction"}, {"capability", capability.id}, {"argument", folder.string()}});
}
// One action leaves two entries, the panel choice before the request to show the settings, so a
// log may hold more entries than actions performed.
void InspectorActionRecorder::manageFolderIntelligence() {
    add("setSelectedSettingsPanel", "transcription");
    add("incrementSettingsPresentationRequest", "");
}
void InspectorActionRecorder::jumpToOutlineEntry(const DocumentOutline::Target& target) {
    calls.push_back({{"call", "jumpToOutlineEntry"}, {"argument", ""}, {"target", targetJson(target)}});
}
void InspectorActionRecorder::jumpToDocumentLocation(const DocumentOutline::Target& target) {
    calls.push_back({{"call", "jumpToDocumentLocation"}, {"argument", ""}, {"target", targetJson(target)}});
}

// Turns each entry into one line: the call name, then capability, argument, excluded state and
// target where present. Empty arguments are skipped so that no trailing space is left. Excluding
// "/a/b.mp4" gives "setAutomaticTranscriptionExcluded /a/b.mp4 excluded".
std::vector<std::string> InspectorActionRecorder::lines() const {
    std::vector<std::string> out;
    for (const Json& call : calls) {
        std::string line = call.at("call").get<std::string>();
        for (const char* key : {"capability", "argument"})
            if (call.contains(key) && !call.at(key).get<std::string>().empty()) line += " " + call.at(key).get<std::string>();
        if (call.contains("excluded")) line += call.at("excluded").get<bool>() ? " excluded" : " allowed";
        if (call.contains("target")) line += " " + call.at("target").dump();
        out.push_back(std::move(line));
    }
    return out;
}

Json inspectorActionJson(const InspectorAction& action) {
    Json out = {{"kind", inspectorActionKindName(action.kind)}};
    if (!action.url.empty()) out["url"] = action.url.string();
    // This flag is a plain bool with no empty state, so it is written only for the kind that uses
    // it. The other fields are written whenever they hold something.
    if (action.kind == InspectorAction::Kind::setAutomaticTranscriptionExcluded) out["excluded"] = action.excluded;
    if (action.capability) out["capability"] = action.capability->id;
    if (action.target) out["target"] = targetJson(*action.target);
    return out;
}

Json inspectorContentJson(const InspectorContent& content) {
    Json out = {{"rows", contentRowsJson(content.rows)}};
    Json capabilities = Json::array();
    for (const InspectorCapabilityRow& row : content.capabilities) {
        Json entry = {{"id", row.capability.id},
                      {"title", row.capability.title},
                      {"symbol", row.capability.symbolName},
                      {"enabled", row.capability.enabled},
                      {"identifier", row.identifier}};
        // The subtitle is null when there is none, whereas "switch" and "state" replace each
        // other: exactly one of the two keys is present in an entry.
        entry["subtitle"] = row.subtitle ? Json(*row.subtitle) : Json(nullptr);
        if (row.showsSwitch)
            entry["switch"] = {{"identifier", row.toggleIdentifier}, {"enabled", row.switchEnabled}};
        else
            entry["state"] = row.stateText;
        capabilities.push_back(std::move(entry));
    }
    // Capabilities and footer are left out when empty, but rows and buttons are always written, if
    // need be as empty arrays. Readers must therefore test for the first two keys.
    if (!content.capabilities.empty()) out["capabilities"] = std::move(capabilities);
    Json buttons = Json::array();
    for (const InspectorContentButton& button : content.buttons)
        buttons.push_back({{"title", button.title},
                           {"identifier", button.identifier},
                           {"enabled", button.enabled},
                           {"action", inspectorActionJson(button.action)}});
    out["buttons"] = std::move(buttons);
    if (!content.footer.empty()) out["footer"] = contentRowsJson(content.footer);
    return out;
}

// Keeps the order of the rows. The entry's position field is not written, so two rows that differ
// only there look the same here.
Json inspectorOutlineJson(const std::vector<InspectorOutlineRow>& rows) {
    Json array = Json::array();
    for (const InspectorOutlineRow& row : rows)
        array.push_back({{"title", row.title},
                         {"indent", row.indent},
                         {"current", row.isCurrent},
                         {"identifier", row.identifier},
                         {"target", targetJson(row.target)}});
    return array;
}

}  // namespace tovrin
