/*
 * Decides which sections the inspector shows and builds the text of its size, watch and moment
 * rows. InspectorSelectionFacts::of reads the app state into plain values first, and
 * chooseInspectorSections then works from those values alone. Each section carries a flag, and the
 * switch functions tie that flag to the window's getter, setter and property id for its expanded
 * state. Moment text is prepared in MomentInspectorDetails, from which the detail, match and
 * first-seen rows are filled. Playback is captured as a position in the same way, then compared
 * with moment ranges to find those under the playhead.
 */
#include "Tovrin/appstate/inspector_sections.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"

#include <QDateTime>

#include <cmath>

namespace tovrin {

namespace {

constexpr const char* kSeparator = " \u00b7 ";

std::string text(const QString& value) { return value.toStdString(); }

std::string decimal(std::int64_t value) { return std::to_string(value); }

// Cuts the time to whole milliseconds, the unit QDateTime takes, and shows it in the machine's
// local time zone in the locale's short form.
std::string dateText(SystemTime time, const QLocale& locale) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return text(locale.toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat));
}



}  // namespace

const char* inspectorSectionFlagName(InspectorSectionFlag flag) {
    switch (flag) {
    case InspectorSectionFlag::info: return "info";
    case InspectorSectionFlag::intelligence: return "intelligence";
    case InspectorSectionFlag::outline: return "outline";
    case InspectorSectionFlag::pages: return "pages";
    case InspectorSectionFlag::viewer: return "viewer";
    case InspectorSectionFlag::provenance: return "provenance";
    case InspectorSectionFlag::output: return "output";
    }
    // Reached only by a value outside the enumerators, which then reads as info. The switch has no
    // default, so a compiler can warn when a new flag lacks a case.
    return "info";
}

// Must pair each flag with the same window member as setInspectorSectionFlag and
// inspectorSectionFlagProperty. If the three disagree, a section would write one value and read or
// observe another.
bool inspectorSectionFlagValue(const WindowModel& window, InspectorSectionFlag flag) {
    switch (flag) {
    case InspectorSectionFlag::info: return window.isInspectorInfoExpanded();
    case InspectorSectionFlag::intelligence: return window.isInspectorIntelligenceExpanded();
    case InspectorSectionFlag::outline: return window.isInspectorOutlineExpanded();
    case InspectorSectionFlag::pages: return window.isInspectorPagesExpanded();
    case InspectorSectionFlag::viewer: return window.isInspectorViewerExpanded();
    case InspectorSectionFlag::provenance: return window.isInspectorProvenanceExpanded();
    case InspectorSectionFlag::output: return window.isInspectorOutputExpanded();
    }
    // An unknown flag counts as expanded, so its section would show its contents.
    return true;
}

// Each case returns the setter's void result, which ends the switch without a break. An unknown
// flag changes nothing.
void setInspectorSectionFlag(WindowModel& window, InspectorSectionFlag flag, bool expanded) {
    switch (flag) {
    case InspectorSectionFlag::info: return window.setInspectorInfoExpanded(expanded);
    case InspectorSectionFlag::intelligence: return window.setInspectorIntelligenceExpanded(expanded);
    case InspectorSectionFlag::outline: return window.setInspectorOutlineExpanded(expanded);
    case InspectorSectionFlag::pages: return window.setInspectorPagesExpanded(expanded);
    case InspectorSectionFlag::viewer: return window.setInspectorViewerExpanded(expanded);
    case InspectorSectionFlag::provenance: return window.setInspectorProvenanceExpanded(expanded);
    case InspectorSectionFlag::output: return window.setInspectorOutputExpanded(expanded);
    }
}

PropertyId inspectorSectionFlagProperty(InspectorSectionFlag flag) {
    switch (flag) {
    case InspectorSectionFlag::info: return WindowProperty::isInspectorInfoExpanded;
    case InspectorSectionFlag::intelligence: return WindowProperty::isInspectorIntelligenceExpanded;
    case InspectorSectionFlag::outline: return WindowProperty::isInspectorOutlineExpanded;
    case InspectorSectionFlag::pages: return WindowProperty::isInspectorPagesExpanded;
    case InspectorSectionFlag::viewer: return WindowProperty::isInspectorViewerExpanded;
    case InspectorSectionFlag::provenance: return WindowProperty::isInspectorProvenanceExpanded;
    case InspectorSectionFlag::output: return WindowProperty::isInspectorOutputExpanded;
    }
    return WindowProperty::isInspectorInfoExpanded;
}

const char* inspectorSectionKindName(InspectorSectionKind kind) {
    switch (kind) {
    case InspectorSectionKind::fileInfo: return "fileInfo";
    case InspectorSectionKind::folderIntelligence: return "folderIntelligence";
    case InspectorSectionKind::fileTranscription: return "fileTranscription";
    case InspectorSectionKind::outline: return "outline";
    case InspectorSectionKind::pages: return "pages";
    case InspectorSectionKind::chapters: return "chapters";
    case InspectorSectionKind::viewer: return "viewer";
    case InspectorSectionKind::provenance: return "provenance";
    case InspectorSectionKind::output: return "output";
    case InspectorSectionKind::currentFolderInfo: return "currentFolderInfo";
    case InspectorSectionKind::currentFolderIntelligence: return "currentFolderIntelligence";
    case InspectorSectionKind::currentFolderOutput: return "currentFolderOutput";
    case InspectorSectionKind::severalInfo: return "severalInfo";
    case InspectorSectionKind::severalTranscription: return "severalTranscription";
    case InspectorSectionKind::watchSummary: return "watchSummary";
    case InspectorSectionKind::momentDetails: return "momentDetails";
    case InspectorSectionKind::momentMatch: return "momentMatch";
    case InspectorSectionKind::severalMoments: return "severalMoments";
    }
    return "fileInfo";
}

// Takes a snapshot: later changes to the selection, viewer or watch don't reach the returned
// facts, so it has to be called again after them. provenancePath is the path that the provenance
// at hand belongs to, or empty when there is none.
InspectorSelectionFacts InspectorSelectionFacts::of(AppStateAreas& state, const std::optional<std::string>& provenancePath) {
    InspectorSelectionFacts facts;
    facts.viewerMode = state.browserPresentation().viewerMode();
    facts.watchShown = state.watches().currentMomentWatchState() != nullptr;
    facts.selectedMomentCount = state.watches().selectedMomentIDs().size();
    if (const auto match = state.watches().selectedMomentMatch()) {
        // The match on show and the set of selected moments are read separately, so membership is
        // checked here instead of assumed. chooseInspectorSections shows moment details only when
        // it holds.
        facts.selectedMatchIsSelected = state.watches().selectedMomentIDs().contains(match->id());
        facts.selectedMatchIsWholeFile =
            match->taggedExtent && match->taggedExtent->kind() == UserTagExtent::Kind::wholeFile;
    }
    const std::vector<FileItem> selected = state.browserSelection().selectedItems();
    facts.selectedItemCount = selected.size();
    if (const auto item = state.browserSelection().selectedItem()) {
        facts.item = Item{item->url, item->isDirectory, item->mediaKind};
        // Compared as text, so the same file spelled another way, such as through a link, does not
        // match.
        facts.provenanceMatchesItem = provenancePath && *provenancePath == item->url.string();
    }
    if (const auto& outline = state.viewers().documentOutline())
        facts.documentOutline = Outline{outline->entries.size(), outline->pageCount};
    if (const auto& chapters = state.viewers().mediaChapters()) facts.chapterCount = chapters->entries.size();
    // Counts only files of a time-based kind; folders are left out whatever their kind says. A
    // count of zero hides the Transcription section of a multiple selection.
    for (const FileItem& item : selected)
        if (!item.isDirectory && isTimeBased(item.mediaKind)) ++facts.transcribableCount;
    return facts;
}

std::string inspectorViewerSectionTitle(ViewerMode mode) {
    return mode == ViewerMode::video || mode == ViewerMode::audio ? "Playback" : "Viewer";
}

// The order of the tests sets the precedence: a watch in the browser, then several items, then no
// item, then one item. The order of the push_back calls is the order of the sections in the
// result.
std::vector<InspectorSection> chooseInspectorSections(const InspectorSelectionFacts& facts) {
    using Kind = InspectorSectionKind;
    using Flag = InspectorSectionFlag;
    std::vector<InspectorSection> sections;
    // A watch takes over only in browser mode. Once a viewer is open, the same state falls through
    // to the item tests below, so the open file gets its own sections.
    if (facts.watchShown && facts.viewerMode == ViewerMode::browser) {
        // Two or more moments give one combined section. Otherwise the match on show must also be
        // selected, and if it is not, the watch summary appears.
        if (facts.selectedMomentCount >= 2) return {{Kind::severalMoments, "Moments", Flag::info}};
        if (facts.selectedMatchIsSelected)
            return {{Kind::momentDetails, facts.selectedMatchIsWholeFile ? "File" : "Moment", Flag::info},
                    {Kind::momentMatch, "Match", Flag::intelligence}};
        return {{Kind::watchSummary, "Info", Flag::info}};
    }
    if (facts.selectedItemCount >= 2) {
        sections.push_back({Kind::severalInfo, "Info", Flag::info});
        if (facts.transcribableCount > 0) sections.push_back({Kind::severalTranscription, "Transcription", Flag::intelligence});
        return sections;
    }
    if (!facts.item) return currentFolderSections();

    // Safe to dereference from here on, because the missing item has already returned above.
    const InspectorSelectionFacts::Item& item = *facts.item;
    const bool viewerOpen = facts.viewerMode != ViewerMode::browser;
    sections.push_back({Kind::fileInfo, "Info", Flag::info});
    if (item.isDirectory)
        sections.push_back({Kind::folderIntelligence, "Folder Intelligence", Flag::intelligence});
    else if (isTimeBased(item.mediaKind))
        sections.push_back({Kind::fileTranscription, "Transcription", Flag::intelligence});
    // The outline and page list need an open viewer as well as a document item. They are tested
    // separately: a document with no outline entries but 12 pages gets Pages alone, and a page
    // count of 0 gives no Pages section.
    if (viewerOpen && item.mediaKind == MediaKind::document && facts.documentOutline) {
        if (facts.documentOutline->entryCount > 0) sections.push_back({Kind::outline, "Outline", Flag::outline});
        if (facts.documentOutline->pageCount && *facts.documentOutline->pageCount >= 1)
            sections.push_back({Kind::pages, "Pages", Flag::pages});
    }
    // Goes by the viewer mode, not by the item's kind. Chapters uses the outline flag, so folding
    // one folds the other.
    if ((facts.viewerMode == ViewerMode::video || facts.viewerMode == ViewerMode::audio) && facts.chapterCount > 0)
        sections.push_back({Kind::chapters, "Chapters", Flag::outline});
    if (viewerOpen) sections.push_back({Kind::viewer, inspectorViewerSectionTitle(facts.viewerMode), Flag::viewer});
    if (facts.provenanceMatchesItem) sections.push_back({Kind::provenance, "Made From", Flag::provenance});
    if (item.isDirectory) sections.push_back({Kind::output, "Output", Flag::output});
    return sections;
}

// Answers which folder the folder controls act on: the single selected folder, or the current
// folder when nothing is selected. A selected file gives none rather than its parent, and so do
// several items or a moment watch, which has no folder of its own here.
std::optional<std::filesystem::path> inspectedDirectory(std::size_t selectedItemCount,
                                                        const std::optional<InspectorSelectionFacts::Item>& item,
                                                        bool isMomentWatchDestination,
                                                        const std::filesystem::path& currentFolder) {
    if (selectedItemCount >= 2) return std::nullopt;
    if (item) return item->isDirectory ? std::optional(item->url) : std::nullopt;
    if (isMomentWatchDestination) return std::nullopt;
    return currentFolder;
}

// ---- Rows ------------------------------------------------------------------

std::string measuredSizeSummary(std::int64_t bytes, std::int64_t measuredFiles, std::int64_t files,
                                std::int64_t folders, const QLocale& locale) {
    // With 1,500,000 bytes, 3 of 5 files measured and 1 folder, an English locale gives "1.5 MB ·
    // 3 of 5 files measured · folder contents not measured". SI units count in thousands. No
    // measured file gives "Not available", so that an unknown size is not shown as zero bytes.
    std::string summary = measuredFiles >= 1 ? text(locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat))
                                             : std::string("Not available");
    if (measuredFiles < files)
        summary += kSeparator + decimal(measuredFiles) + " of " + decimal(files) + " files measured";
    if (folders > 0) summary += std::string(kSeparator) + "folder contents not measured";
    return summary;
}

// Walks from the last entry back and takes the first one that has started, so entries must be in
// rising time order. Entries whose target is not a media time are skipped. Before the first
// chapter the result is none.
std::optional<std::size_t> currentChapterIndex(const std::vector<DocumentOutline::Entry>& entries, double t) {
    // The index is unsigned, so it is tested before being lowered: the body sees size - 1 down to
    // 0, and an empty list never enters it.
    for (std::size_t index = entries.size(); index-- > 0;) {
        const auto* time = std::get_if<DocumentOutline::MediaTime>(&entries[index].target);
        // The 0.05 seconds let a playhead that lands just short of a chapter count as in it. With
        // chapters at 0 and 60, a time of 59.96 gives 60 <= 60.01 and so index 1, while 59.9 still
        // gives index 0.
        if (time && time->seconds <= t + 0.05) return index;
    }
    return std::nullopt;
}

std::string oneFractionDecimal(double value, const QLocale& locale) { return text(locale.toString(value, 'f', 1)); }

// The initializers read only the parameters and never another member, so they don't depend on the
// order in which the members are declared. All text is fixed at this point; a change to the match,
// watch or locale needs a new object.
MomentInspectorDetails::MomentInspectorDetails(const MomentMatch& match, const MomentWatchLiveState& live,
                                               const QLocale& locale)
    : sourceName(std::filesystem::path(match.mediaPath).filename().string()), sourcePath(match.mediaPath),
      timeRange(MomentCitation::timestamp(match.interval.startSeconds()) + " \u2013 " +
                MomentCitation::timestamp(match.interval.endSeconds())),
      length(oneFractionDecimal(match.interval.endSeconds() - match.interval.startSeconds(), locale) + " sec"),
      segmentCount(static_cast<std::int64_t>(match.evidence.size())), watchName(live.definition.name()),
      rule(live.definition.rule().query()), firstObservedAt(match.firstObservedAt) {
    for (const MomentEvidence& evidence : match.evidence) {
        // The space goes in only once there is text, so the summary doesn't start with one.
        if (!evidenceSummary.empty()) evidenceSummary += ' ';
        evidenceSummary += evidence.summary;
    }
}

std::vector<InspectorDetailRow> momentWatchSummaryRows(const MomentWatchLiveState& live) {
    std::string state = momentWatchFreshnessKindName(live.freshness.kind);
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char. The check for an empty name guards the access to the first character.
    if (!state.empty()) state[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(state[0])));
    std::vector<InspectorDetailRow> rows{
        {"Name", live.definition.name()},
        {"Saved Scopes", decimal(static_cast<std::int64_t>(live.definition.scopes().size()))},
        {"Rule", live.definition.rule().query()},
        {"State", state}};
    // Without a summary the two counts are left out instead of shown as zero.
    if (live.summary) {
        rows.push_back({"Moments", decimal(live.summary->momentCount)});
        rows.push_back({"Files", decimal(live.summary->fileCount)});
    }
    return rows;
}

namespace {
// A match without a tagged extent is not a whole-file match and is shown by its time range.
bool isWholeFileMatch(const MomentMatch& match) {
    return match.taggedExtent && match.taggedExtent->kind() == UserTagExtent::Kind::wholeFile;
}
}  // namespace

std::string momentDetailsTitle(const MomentMatch& match) { return isWholeFileMatch(match) ? "File" : "Moment"; }

std::vector<InspectorDetailRow> momentDetailsRows(const MomentMatch& match, const MomentInspectorDetails& details) {
    std::vector<InspectorDetailRow> rows{{"Extent", isWholeFileMatch(match) ? "Entire file" : details.timeRange}};
    // A match at a single point in time has no length to show, so the row is dropped.
    if (match.interval.startSeconds() < match.interval.endSeconds()) rows.push_back({"Length", details.length});
    return rows;
}

// One piece of evidence from a user tag is enough to name the whole match "Authored tags", even
// beside transcript evidence. Otherwise the pieces are counted: 1 gives "1 transcript segment", 0
// and 2 give "segments".
std::vector<InspectorDetailRow> momentMatchRows(const MomentMatch& match, const MomentInspectorDetails& details) {
    bool authored = false;
    for (const MomentEvidence& evidence : match.evidence)
        authored = authored || evidence.source == MomentEvidenceSource::userTag;
    std::string evidence = authored ? "Authored tags"
                                    : decimal(details.segmentCount) + " transcript segment" +
                                          (details.segmentCount == 1 ? "" : "s");
    return {{"Watch", details.watchName}, {"Rule", details.rule}, {"Evidence", evidence}};
}

std::optional<InspectorDetailRow> momentFirstSeenRow(const MomentInspectorDetails& details, const QLocale& locale) {
    if (!details.firstObservedAt) return std::nullopt;
    return InspectorDetailRow{"First Seen", dateText(*details.firstObservedAt, locale)};
}

// Goes through the watch's current matches and not the selected ids, so an id whose match has gone
// adds nothing. Two selected moments of 4 and 2.5 seconds in one file give "2 Moments", 1 source
// and "6.5 sec" in an English locale.
std::vector<InspectorDetailRow> severalMomentsRows(const MomentWatchLiveState& live,
                                                   const std::unordered_set<MomentMatchID>& selected,
                                                   const QLocale& locale) {
    std::int64_t count = 0;
    double total = 0;
    std::set<std::string> sources;
    for (const MomentMatch& match : live.matches) {
        if (!selected.contains(match.id())) continue;
        ++count;
        // Lengths are simply added, so time shared by overlapping moments counts once for each.
        total += match.interval.endSeconds() - match.interval.startSeconds();
        sources.insert(match.mediaPath);
    }
    return {{"Selected", decimal(count) + " Moments"},
            {"Sources", decimal(static_cast<std::int64_t>(sources.size()))},
            {"Total Length", oneFractionDecimal(total, locale) + " sec"},
            {"Watch", live.definition.name()},
            {"Rule", live.definition.rule().query()}};
}

// ---- Playhead --------------------------------------------------------------

InspectorPlaybackPosition InspectorPlaybackPosition::of(const AppStateAreas& state) {
    // Only the state of the viewer in front is read. Any other mode, or a viewer without state,
    // falls to the default position at the end, on which activeRangesAt relies to find no URL.
    if (state.browserPresentation().viewerMode() == ViewerMode::video) {
        if (const auto& video = state.viewers().videoViewerState())
            return {video->loadedURL(), video->currentTime(), video->duration()};
    } else if (state.browserPresentation().viewerMode() == ViewerMode::audio) {
        if (const auto& audio = state.viewers().audioViewerState()) {
            std::optional<std::filesystem::path> url;
            // The audio state holds a QUrl, which is turned into a local path so that it can be
            // compared with the selection's paths.
            if (audio->loadedURL()) url = audio->loadedURL()->toLocalFile().toStdString();
            return {url, audio->currentTime(), audio->duration()};
        }
    }
    return {};
}

// Ranges include their start and exclude their end, so of two adjoining ranges only the later one
// holds at the shared boundary. A time that is not finite is in no range.
bool rangeContainsPosition(const MomentInterval& range, const InspectorPlaybackPosition& position) {
    const double time = position.time;
    if (!std::isfinite(time)) return false;
    const double start = range.startSeconds();
    const double end = range.endSeconds();
    // A point range would never hold under the half-open rule, so it is widened by a second each
    // way, within the media. A point at 10 in a 60-second file holds from 9 up to but not
    // including 11; one at 0.4 holds from 0. Until the duration is known and positive, a point is
    // never active.
    if (start == end && std::isfinite(position.duration) && position.duration > 0) {
        try {
            const MomentInterval window(std::max(start - 1, 0.0), std::min(end + 1, position.duration));
            return window.startSeconds() <= time && time < window.endSeconds();
        } catch (const MomentIntervalError&) {
            // A point past the duration has no window; the general rule below never holds for it.
        }
    }
    return start <= time && time < end;
}

std::set<MomentInterval> activeRangesAt(const std::set<MomentInterval>& intervals,
                                        const std::vector<std::filesystem::path>& selectionURLs,
                                        const InspectorPlaybackPosition& position) {
    std::set<MomentInterval> active;
    // Ranges light up only when exactly one file is selected and it is the one loaded in the
    // viewer; otherwise the time would belong to another file. Paths are compared as written,
    // without resolving links.
    if (selectionURLs.size() != 1 || !position.url || selectionURLs.front() != *position.url) return active;
    for (const MomentInterval& range : intervals)
        if (rangeContainsPosition(range, position)) active.insert(range);
    return active;
}

}  // namespace tovrin
