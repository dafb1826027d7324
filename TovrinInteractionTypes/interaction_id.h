#pragma once
// The accessibility identifiers of the shared controls. Automation and the
// accessibility system find controls by these exact strings; they never change
// with the interface language. Views take them from here rather than spelling
// them out. On Linux they become the widget's objectName (item-view rows expose
// theirs through a model role).
//
//   button->setObjectName(tovrin::InteractionID::Browser::trash);
//   chip->setObjectName(QString::fromStdString(tovrin::InteractionID::Tags::token(name.key, false)));
//
// Constants are fixed strings. Functions append a key to a fixed prefix (and
// sometimes a fixed suffix), with no escaping: "unchanged" keys are copied byte
// for byte, lower-cased ones use the Unicode default lower-case mapping (no
// locale), integers are plain decimal, UUIDs the 36-character lower-case form.
// A built identifier may equal a constant for some keys (TagFilter::tag("Clear")
// is TagFilter::clear); callers choose keys accordingly.
//
// Members named after C++ keywords carry a trailing underscore
// (TagManager::delete_, MomentWatch::new_). All functions are pure; any thread.

#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// A UUID as its 16 bytes in text order (as tovrin::Uuid::bytes() holds them).
using UuidBytes = std::array<std::uint8_t, 16>;

namespace InteractionID {

// The rename dialog of the main window.
namespace FileRename {
inline constexpr char name[] = "media.rename.name";
}  // namespace FileRename

// The tag editing interface. With compact (the inspector's editor), identifiers
// carry the prefix "inspector.". token() takes the tag's name key.
namespace Tags {
inline constexpr char done[] = "tags.done";
inline constexpr char cancel[] = "tags.cancel";
// The browser item menu's tag submenu and its entries.
inline constexpr char context[] = "tags.context";
inline constexpr char contextMenu[] = "tags.context.menu";
inline constexpr char contextRemoveFileTags[] = "tags.context.removeFileTags";
inline constexpr char contextRemoveFileTagsAndMoments[] = "tags.context.removeFileTagsAndMoments";
// The chips of one tag-matched Moment.
inline constexpr char momentTags[] = "moment.tags";
// The Moment range editor's fields, summary line and Save button.
inline constexpr char retimeStart[] = "tags.retime.start";
inline constexpr char retimeEnd[] = "tags.retime.end";
inline constexpr char retimeSummary[] = "tags.retime.summary";
inline constexpr char retimeSave[] = "tags.retime.save";
// A viewer's tag rows at the playhead and the card of a pending Moment start.
inline constexpr char momentAtPlayhead[] = "tags.moment";
inline constexpr char rangeStartItem[] = "tags.rangeStart";
inline constexpr char rangeEndItem[] = "tags.rangeEnd";
inline constexpr char pendingRange[] = "tags.pendingRange";
std::string rangeStart(bool compact);
std::string rangeEnd(bool compact);
std::string name(bool compact);
std::string add(bool compact);
std::string token(std::string_view key, bool compact);
std::string suggestion(std::string_view key, bool compact);
std::string rangeTag(std::string_view key, bool compact);
std::string rangeOpen(bool compact);
}  // namespace Tags

// The folder tag summary in the inspector.
namespace FolderTags {
inline constexpr char list[] = "inspector.folderTags";
std::string tag(std::string_view tagName);  // lower-cased
}  // namespace FolderTags

// The Manage Tags sheet and its button in the inspector.
namespace TagManager {
inline constexpr char showFiles[] = "tags.manage.showFiles";
inline constexpr char openFromInspector[] = "inspector.manageTags";
inline constexpr char list[] = "tags.manage.list";
std::string tag(std::string_view tagName);  // lower-cased
inline constexpr char rename[] = "tags.library.rename";
inline constexpr char delete_[] = "tags.library.delete";
inline constexpr char done[] = "tags.manage.done";
inline constexpr char filter[] = "tags.manage.filter";
inline constexpr char unavailable[] = "tags.manage.unavailable";
}  // namespace TagManager

// Names of the open and save panels and their controls (name field, confirm
// button, go-to-folder field and window). Spelled as existing automation
// expects rather than in the dotted style; they exist only where our own file
// dialogs set them.
namespace SystemPanel {
inline constexpr char open[] = "open-panel";
inline constexpr char save[] = "save-panel";
inline constexpr char saveName[] = "saveAsNameTextField";
inline constexpr char confirm[] = "OKButton";
inline constexpr char goToFolderField[] = "PathTextField";
inline constexpr char goToFolderWindow[] = "GoToWindow";
}  // namespace SystemPanel

// The tag filter bar of the browser.
namespace TagFilter {
inline constexpr char bar[] = "browser.tagFilter";
inline constexpr char clear[] = "browser.tagFilter.clear";
inline constexpr char presentation[] = "browser.tagFilter.presentation";
std::string tag(std::string_view tagName);  // lower-cased
}  // namespace TagFilter

// The merge review sheet.
namespace MergeReview {
inline constexpr char title[] = "merge.review.title";
std::string image(std::int64_t index);
}  // namespace MergeReview

// Confirmation dialogs of the main window and the supercut merge confirmation.
// trashRow() takes the item's display name.
namespace Confirmation {
inline constexpr char turnOnTranscription[] = "confirmation.transcription.turn-on";
inline constexpr char turnOnVisualSearch[] = "confirmation.visual-search.turn-on";
inline constexpr char mergeSupercut[] = "confirmation.supercut.merge";
inline constexpr char batchTrashList[] = "confirmation.trash.batch-list";
inline constexpr char batchTrashConfirm[] = "confirmation.trash.batch-confirm";
inline constexpr char folderHandoffShowInFileManager[] = "confirmation.trash.folder-show-in-finder";
inline constexpr char folderHandoffTrashFiles[] = "confirmation.trash.folder-trash-files";
std::string trashRow(std::string_view key);
}  // namespace Confirmation

// The help window.
namespace Help {
inline constexpr char topicList[] = "help.topic-list";
inline constexpr char content[] = "help.content";
inline constexpr char closeGettingStarted[] = "help.getting-started.close";
}  // namespace Help

// The search results selection bar.
namespace Selection {
inline constexpr char clear[] = "selection.clear";
}  // namespace Selection

// The library sidebar, the folder path and the enclosing-folders menu. The
// sidebar's section headers pass Monitored, Locations and Favorites.
namespace Location {
inline constexpr char folderPathPopUp[] = "location.folder-path";
inline constexpr char folderSummary[] = "location.folder-summary";
inline constexpr char enclosingFoldersMenu[] = "location.enclosing-folders";
inline constexpr char libraryList[] = "library.list";
std::string librarySection(std::string_view sectionName);  // lower-cased, spaces become "-"
std::string monitoredDirectory(std::string_view key);
std::string directoryDropTarget(std::string_view key);
std::string unavailableFavorite(std::string_view key);
}  // namespace Location

// The main window's panes and inspector.
namespace Pane {
inline constexpr char library[] = "pane.library";
inline constexpr char inspector[] = "pane.inspector";
inline constexpr char inspectorPath[] = "pane.inspector.path";
inline constexpr char inspectorResize[] = "pane.inspector.resize";
inline constexpr char inspectorCurrentFolder[] = "pane.inspector.current-folder";
inline constexpr char inspectorSelectedItem[] = "pane.inspector.selected-item";
inline constexpr char inspectorCopyPath[] = "pane.inspector.copy-path";
inline constexpr char inspectorFileManagerAction[] = "pane.inspector.finder-action";
inline constexpr char inspectorMoment[] = "pane.inspector.moment";
inline constexpr char inspectorTranscribe[] = "pane.inspector.transcribe";
inline constexpr char inspectorTranscriptionExclusion[] = "pane.inspector.transcription-exclusion";
inline constexpr char inspectorTranscribeSelected[] = "pane.inspector.transcribe-selected";
inline constexpr char inspectorManageFolderIntelligence[] = "pane.inspector.manage-folder-intelligence";
std::string inspectorSection(std::string_view sectionName);  // lower-cased, spaces become "-"
std::string inspectorCapability(std::string_view key);
std::string inspectorCapabilityToggle(std::string_view key);
inline constexpr char libraryToggle[] = "pane.library.toggle";
inline constexpr char inspectorToggle[] = "pane.inspector.toggle";
}  // namespace Pane

// The browser content views and toolbar, the table, grid and gallery hosts and
// the search field. item() takes the file item's display name.
namespace Browser {
inline constexpr char actionError[] = "browser.action-error";
inline constexpr char dismissActionError[] = "browser.action-error.dismiss";
inline constexpr char mode[] = "browser.mode";
inline constexpr char filter[] = "browser.filter";
inline constexpr char sort[] = "browser.sort";
inline constexpr char search[] = "browser.search";
inline constexpr char searchButton[] = "browser.search-button";
inline constexpr char clearSearch[] = "browser.search.clear";
inline constexpr char layoutStabilityCommandRow[] = "browser.layout-stability.command-row";
inline constexpr char tableSurface[] = "browser.surface.table";
inline constexpr char gridSurface[] = "browser.surface.grid";
inline constexpr char gallerySurface[] = "browser.surface.gallery";
inline constexpr char galleryContainer[] = "browser.gallery.container";
inline constexpr char galleryPreview[] = "browser.gallery.preview";
inline constexpr char currentFolderDropTarget[] = "browser.current-folder-drop-target";
inline constexpr char dropFeedback[] = "browser.drop-feedback";
inline constexpr char fileTransfer[] = "browser.file-transfer";
inline constexpr char fileTransferProgress[] = "browser.file-transfer.progress";
inline constexpr char fileTransferCancel[] = "browser.file-transfer.cancel";
inline constexpr char fileTransferDismiss[] = "browser.file-transfer.dismiss";
inline constexpr char emptyState[] = "browser.empty-state";
inline constexpr char folderUnavailable[] = "browser.folder-unavailable";
inline constexpr char folderLoading[] = "browser.folder-loading";
inline constexpr char metadataProgress[] = "browser.metadata-progress";
inline constexpr char folderRetry[] = "browser.folder-unavailable.retry";
inline constexpr char folderRestoreAccess[] = "browser.folder-unavailable.restore-access";
inline constexpr char folderChoose[] = "browser.folder-unavailable.choose";
inline constexpr char folderShowCurrent[] = "browser.folder-unavailable.show-current";
inline constexpr char unavailableRestoration[] = "browser.unavailable-restoration";
inline constexpr char selectionActions[] = "browser.selection-actions";
inline constexpr char tagBadge[] = "browser.tagBadge";
inline constexpr char mergeSelectedVideos[] = "browser.merge-selected-videos";
inline constexpr char mergePreparation[] = "browser.merge-preparation";
inline constexpr char folderIntelligence[] = "browser.folder-intelligence";
inline constexpr char trash[] = "browser.trash";
inline constexpr char visualSearchQueryChip[] = "browser.visual-search.query-chip";
inline constexpr char visualSearchStatus[] = "browser.visual-search.status";
inline constexpr char thumbnailReady[] = "browser.thumbnail.ready";
inline constexpr char thumbnailPlaceholder[] = "browser.thumbnail.placeholder";
inline constexpr char thumbnailLoading[] = "browser.thumbnail.loading";
std::string item(std::string_view key);
}  // namespace Browser

// The main window in the demo launch mode.
namespace DemoStudio {
inline constexpr char preparationComplete[] = "demo-studio.preparation-complete";
}  // namespace DemoStudio

// The Moment Watch builder, results views and sidebar section. The builder's
// follows-tags switch is camel case, unlike every other member here.
namespace MomentWatch {
inline constexpr char new_[] = "moment-watch.new";
inline constexpr char builderFollowsTags[] = "momentWatch.builder.followsTags";
inline constexpr char header[] = "moment-watch.header";
inline constexpr char detailsToggle[] = "moment-watch.details-toggle";
inline constexpr char edit[] = "moment-watch.edit";
inline constexpr char builderDelete[] = "moment-watch.builder.delete";
inline constexpr char builderName[] = "moment-watch.builder.name";
inline constexpr char builderQuery[] = "moment-watch.builder.query";
inline constexpr char builderRuleStatus[] = "moment-watch.builder.rule-status";
inline constexpr char builderBooleanPreview[] = "moment-watch.builder.boolean-preview";
inline constexpr char builderAdvancedSyntax[] = "moment-watch.builder.advanced-syntax";
inline constexpr char builderScopes[] = "moment-watch.builder.scopes";
inline constexpr char builderScopeCount[] = "moment-watch.builder.scope-count";
inline constexpr char builderScopeFilter[] = "moment-watch.builder.scope-filter";
inline constexpr char builderScopeError[] = "moment-watch.builder.scope-error";
inline constexpr char builderBoundariesInvalid[] = "moment-watch.builder.boundaries-invalid";
inline constexpr char builderPreview[] = "moment-watch.builder.preview";
inline constexpr char builderPreviewMessage[] = "moment-watch.builder.preview-message";
inline constexpr char builderPreviewCount[] = "moment-watch.builder.preview-count";
// A probe: "enabled" or "disabled" as Save is.
inline constexpr char builderSaveState[] = "moment-watch.builder.save-state";
inline constexpr char emptyState[] = "moment-watch.empty-state";
inline constexpr char noSourceMatches[] = "moment-watch.no-source-matches";
inline constexpr char selectionActions[] = "moment-watch.selection-actions";
inline constexpr char playSelected[] = "moment-watch.play-selected";
inline constexpr char exportSelected[] = "moment-watch.export-selected";
inline constexpr char selectAll[] = "moment-watch.select-all";
inline constexpr char tableSurface[] = "moment-watch.surface.table";
inline constexpr char gridSurface[] = "moment-watch.surface.grid";
inline constexpr char gallerySurface[] = "moment-watch.surface.gallery";
inline constexpr char galleryStrip[] = "moment-watch.gallery.strip";
std::string saved(std::string_view key);
std::string unsupported(std::string_view key);
std::string match(std::int64_t index);
std::string source(std::string_view key);
}  // namespace MomentWatch

// The settings window: background processing, transcription and intelligence,
// search-index maintenance, support and diagnostics, software updates.
// The directory members take the folder's name (last path component).
namespace Settings {
inline constexpr char automaticUpdateChecks[] = "settings.commercial.automatic-update-checks";
inline constexpr char dashboard[] = "settings.dashboard";
inline constexpr char transcriptDeletionResult[] = "settings.transcription.deletion-result";
inline constexpr char rescanAllTranscriptionDirectories[] = "settings.transcription.rescan-all";
inline constexpr char rebuildEmbeddings[] = "settings.search-index.rebuild-embeddings";
inline constexpr char rebuildVisualSearch[] = "settings.search-index.rebuild-visual-search";
inline constexpr char rebuildTranscriptIndex[] = "settings.search-index.rebuild-transcript-index";
inline constexpr char compactTranscriptDatabase[] = "settings.search-index.compact-database";
inline constexpr char clearImageCaches[] = "settings.search-index.clear-image-caches";
inline constexpr char prepareModels[] = "settings.transcription.prepare-models";
inline constexpr char transcriptionNotifications[] = "settings.transcription.notifications";
inline constexpr char momentWatchSection[] = "settings.intelligence.moment-watches";
inline constexpr char backgroundIntelligencePanel[] = "settings.background.panel";
inline constexpr char backgroundIntelligenceToggle[] = "settings.background.toggle";
inline constexpr char backgroundIntelligenceStatus[] = "settings.background.status";
inline constexpr char backgroundIntelligenceMessage[] = "settings.background.operation-message";
inline constexpr char openBackgroundSystemSettings[] = "settings.background.open-system-settings";
inline constexpr char supportPanel[] = "settings.support.panel";
inline constexpr char supportJournalMessage[] = "settings.support.journal-message";
inline constexpr char supportOperationMessage[] = "settings.support.operation-message";
inline constexpr char exportDiagnosticReport[] = "settings.support.export-report";
inline constexpr char clearDiagnosticHistory[] = "settings.support.clear-history";
inline constexpr char openCrashReports[] = "settings.support.open-crash-reports";
std::string issue(const QUuid& identifier);
std::string issue(const UuidBytes& identifier);
std::string copyIssueDetails(const QUuid& identifier);
std::string copyIssueDetails(const UuidBytes& identifier);
std::string transcriptionDirectoryToggle(std::string_view key);
std::string visualSearchDirectoryToggle(std::string_view key);
std::string openTranscriptionDirectory(std::string_view key);
std::string transcriptionDirectoryMenu(std::string_view key);
std::string rescanTranscriptionDirectory(std::string_view key);
std::string viewMomentWatch(const QUuid& identifier);
std::string viewMomentWatch(const UuidBytes& identifier);
std::string editMomentWatch(const QUuid& identifier);
std::string editMomentWatch(const UuidBytes& identifier);
}  // namespace Settings

// The Jobs button and panel.
namespace Jobs {
inline constexpr char button[] = "jobs.button";
inline constexpr char panel[] = "jobs.panel";
inline constexpr char activePhase[] = "jobs.active-phase";
inline constexpr char transcriptionPause[] = "jobs.transcription.pause";
inline constexpr char transcriptionResume[] = "jobs.transcription.resume";
inline constexpr char activityPause[] = "jobs.activity.pause";
inline constexpr char activityResume[] = "jobs.activity.resume";
inline constexpr char transcriptionStop[] = "jobs.transcription.stop";
inline constexpr char transcriptionSkip[] = "jobs.transcription.skip";
inline constexpr char cancel[] = "jobs.cancel";
inline constexpr char statusMessage[] = "jobs.status-message";
inline constexpr char runNow[] = "jobs.run-now";
inline constexpr char operationTime[] = "jobs.operation-time";
inline constexpr char failedState[] = "jobs.state.failed";
inline constexpr char succeededState[] = "jobs.state.succeeded";
inline constexpr char failureDetails[] = "jobs.failure-details";
inline constexpr char failureTechnicalDetails[] = "jobs.failure-technical-details";
inline constexpr char transcriptionDetails[] = "jobs.transcription.details";
inline constexpr char clearSettled[] = "jobs.clear-settled";
std::string output(std::string_view key);
std::string transcriptionFailure(std::string_view key);
}  // namespace Jobs

// The document viewer and the document sections of the inspector.
namespace Document {
inline constexpr char preview[] = "viewer.document.preview";
inline constexpr char anchorStatus[] = "viewer.document.anchor-status";
inline constexpr char formatFallback[] = "viewer.document.format-fallback";
inline constexpr char renderingRest[] = "viewer.document.rendering-rest";
inline constexpr char outline[] = "inspector.document.outline";
std::string outlineRow(std::int64_t index);
inline constexpr char readingStats[] = "inspector.document.reading-stats";
inline constexpr char pages[] = "inspector.document.pages";
std::string pageRow(std::int64_t index);
inline constexpr char openStatus[] = "viewer.document.open-status";
inline constexpr char imagesShown[] = "viewer.document.images-shown";
inline constexpr char unsupported[] = "viewer.document.unsupported";
inline constexpr char quickLook[] = "viewer.document.quick-look";
inline constexpr char openWith[] = "viewer.document.open-with";
inline constexpr char openInDefaultApp[] = "viewer.document.open-default";
inline constexpr char confirmLaunch[] = "viewer.document.confirm-launch";
inline constexpr char linkAddress[] = "viewer.document.link-address";
inline constexpr char notDownloaded[] = "viewer.document.not-downloaded";
}  // namespace Document

// The transcript search results. match() without a segment writes "-1", so it
// equals match() with segment -1.
namespace TranscriptSearch {
inline constexpr char mergeSupercut[] = "transcript-search.merge-supercut";
inline constexpr char playSelected[] = "transcript-search.play-selected";
inline constexpr char selectAll[] = "transcript-search.select-all";
inline constexpr char moreActions[] = "transcript-search.more-actions";
inline constexpr char tags[] = "transcript-search.tags";
std::string group(std::string_view key);
std::string didYouMeanTag(std::string_view tagName);  // lower-cased
std::string match(std::string_view key, std::optional<std::int64_t> segmentIndex);
}  // namespace TranscriptSearch

// The transcript panel and its floating form over the video viewer.
namespace TranscriptPanel {
inline constexpr char panel[] = "transcript.panel";
inline constexpr char floatingSurface[] = "transcript.panel.floating-surface";
inline constexpr char moveHandle[] = "transcript.panel.move-handle";
inline constexpr char find[] = "transcript.panel.find";
inline constexpr char playPause[] = "transcript.panel.play-pause";
inline constexpr char jumpToCurrent[] = "transcript.panel.jump-to-current";
inline constexpr char findStatus[] = "transcript.panel.find-status";
inline constexpr char tagSelection[] = "transcript.panel.selection.tags";
inline constexpr char rowCount[] = "transcript.panel.row-count";
inline constexpr char reviewAndMerge[] = "transcript.panel.review-and-merge";
inline constexpr char playMatchingHits[] = "transcript.panel.matches.play";
inline constexpr char selectAllMatchingHits[] = "transcript.panel.matches.select-all";
std::string segment(std::int64_t index);
}  // namespace TranscriptPanel

// The shared viewer chrome and the document, video, image, audio and quick viewers.
namespace Viewer {
inline constexpr char videoOpenStatus[] = "viewer.video.open-status";
inline constexpr char documentMode[] = "viewer.document.mode";
inline constexpr char documentDelimiter[] = "viewer.document.delimiter";
inline constexpr char documentTableMode[] = "viewer.document.table-mode";
inline constexpr char documentFind[] = "viewer.document.find";
inline constexpr char documentFindStatus[] = "viewer.document.find-status";
inline constexpr char back[] = "viewer.back";
inline constexpr char previous[] = "viewer.previous";
inline constexpr char next[] = "viewer.next";
inline constexpr char fit[] = "viewer.fit";
inline constexpr char actualSize[] = "viewer.actual-size";
inline constexpr char mute[] = "viewer.mute";
inline constexpr char volume[] = "viewer.volume";
inline constexpr char transport[] = "viewer.transport";
inline constexpr char timeReadout[] = "viewer.time";
inline constexpr char audioSoundNote[] = "viewer.audio.sound-note";
inline constexpr char transportMoveHandle[] = "viewer.transport.move-handle";
inline constexpr char skipBack[] = "viewer.skip-back";
inline constexpr char playPause[] = "viewer.play-pause";
inline constexpr char skipForward[] = "viewer.skip-forward";
inline constexpr char momentPlaylist[] = "viewer.moment-playlist";
inline constexpr char stopMomentPlaylist[] = "viewer.moment-playlist.stop";
inline constexpr char moreActions[] = "viewer.more-actions";
inline constexpr char imageSurface[] = "viewer.image.surface";
inline constexpr char videoSurface[] = "viewer.video.surface";
inline constexpr char videoLoading[] = "viewer.video.loading";
inline constexpr char imageContent[] = "viewer.image.content";
inline constexpr char findSimilarImages[] = "viewer.find-similar-images";
// The lane of the file's Moments under the timeline; each band's identifier
// is the prefix and the band's id ("viewer.tagLane.band.12.0-20.5").
inline constexpr char tagLane[] = "viewer.tagLane";
inline constexpr char tagLaneBandPrefix[] = "viewer.tagLane.band.";
}  // namespace Viewer

// The quick viewer window.
namespace QuickViewer {
inline constexpr char window[] = "quick-viewer.window";
inline constexpr char previous[] = "quick-viewer.previous";
inline constexpr char next[] = "quick-viewer.next";
inline constexpr char position[] = "quick-viewer.position";
inline constexpr char transcript[] = "quick-viewer.transcript";
inline constexpr char transcriptPanel[] = "quick-viewer.transcript.panel";
inline constexpr char imageSurface[] = "quick-viewer.image.surface";
inline constexpr char videoSurface[] = "quick-viewer.video.surface";
inline constexpr char transport[] = "quick-viewer.transport";
inline constexpr char playPause[] = "quick-viewer.play-pause";
inline constexpr char done[] = "quick-viewer.done";
}  // namespace QuickViewer

}  // namespace InteractionID
}  // namespace tovrin
