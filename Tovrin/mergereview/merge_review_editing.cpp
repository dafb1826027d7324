// The review model's output settings, rows, arrangement and selection
// commands: texts and enabled states from the editor's composition, and the
// commands they send, each one step through perform.
#include "Tovrin/mergereview/merge_review_model.h"

#include "Tovrin/files/file_type_facts.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/timecode/time_code.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace tovrin {

namespace {

using Composition = MediaComposition;
using Kind = Composition::Content::Kind;

// Shown by treatmentText both when the entry or its source is not found, or the schedule cannot be
// made, and as its last fallback.
constexpr const char* kReviewOutputChoice = "Review output choice";
constexpr const char* kCheckingMedia = "Checking media\u2026";
// Seconds kept on either side of a join. selectionPreview and openPreview both pass it, so the
// enabled state and the opened preview are built alike. The help text of the Preview Join command
// spells out "two seconds" and has to change with it.
constexpr double kPreviewMargin = 2;

// Reads the string as a file system path and keeps its last component: "/clips/a.mov" gives
// "a.mov", and a path ending in a slash gives an empty name.
std::string fileName(const std::string& url) { return std::filesystem::path(url).filename().string(); }

std::string numbered(const char* prefix, int index) { return std::string(prefix) + std::to_string(index); }

}  // namespace

// ---- Per revision

const Composition::Occurrence* MergeReviewModel::occurrence(const Uuid& id) const {
    const auto& occurrences = editor().composition.occurrences;
    // The index is built on the first lookup and holds positions, not pointers. It fits only the
    // composition it was built from, so it has to be dropped whenever the occurrences change;
    // otherwise a position could name another entry or lie past the end.
    if (!m_revision.occurrenceIndex) {
        std::map<Uuid, std::size_t> index;
        for (std::size_t i = 0; i < occurrences.size(); ++i) index.emplace(occurrences[i].id, i);
        m_revision.occurrenceIndex = std::move(index);
    }
    const auto found = m_revision.occurrenceIndex->find(id);
    // The pointer leads into the editor's own list, so it must not be kept across a command that
    // changes the composition. An unknown id gives null, which callers have to check.
    return found == m_revision.occurrenceIndex->end() ? nullptr : &occurrences[found->second];
}

// Looks up how long the schedule shows an image. None means that the image has no placement, or
// that there is no schedule at all; rowPresentation then leaves the duration out.
std::optional<double> MergeReviewModel::imageDisplayDuration(const Uuid& id) const {
    if (!m_revision.imageDurations) {
        std::map<Uuid, double> durations;
        if (const auto* planned = std::get_if<Composition::Schedule>(&schedule()))
            for (const auto& placement : planned->imagePlacements) durations.emplace(placement.occurrenceID, placement.duration);
        // Stored even when no schedule could be made. The empty map then answers none for each id,
        // without another try, until the revision's caches are reset.
        m_revision.imageDurations = std::move(durations);
    }
    const auto found = m_revision.imageDurations->find(id);
    if (found == m_revision.imageDurations->end()) return std::nullopt;
    return found->second;
}

// The cache has one slot for the plain preview and one for the join. Each slot is a nested
// optional: the outer one says whether the build was tried, the inner one whether it gave a
// preview. A failed build is thus remembered and not repeated each time the commands' states are
// asked for. The answer depends on the selection as well as the composition, so a change of either
// has to empty the slots.
const std::optional<CompositionPreview>& MergeReviewModel::selectionPreview(bool join) const {
    auto& cached = m_revision.previews[join ? 1 : 0];
    if (!cached) {
        const auto& selection = editor().selection;
        std::optional<CompositionPreview> made;
        // A preview is of exactly one occurrence; an empty or multiple selection caches none.
        if (selection.size() == 1) {
            auto built = CompositionPreview::build(editor().composition, *selection.begin(), join, kPreviewMargin);
            if (auto* preview = std::get_if<CompositionPreview>(&built)) made = std::move(*preview);
        }
        cached = std::move(made);
    }
    return *cached;
}

// ---- Output settings

std::vector<MergeReviewModel::Picker> MergeReviewModel::pickers() const {
    // Builds the list afresh from the composition, and choose checks against the same list. What
    // is missing or disabled here therefore cannot be chosen there either.
    const Composition& c = editor().composition;
    std::vector<Picker> list;
    if (m_showsImages)
        list.push_back({PickerKind::behavior,
                        "merge.review.behavior",
                        "Behavior",
                        {{"Play entries in order", true}, {"Show images over sound", !c.supercutWindows().empty()}},
                        c.behavior == Composition::Behavior::imagesOverSound ? 1 : 0});
    // The options are listed in the enum's order. The enum counts from 1 and the options from 0,
    // hence the minus one: a value of 2 selects option 1, "Video". choose adds the one back, so
    // reordering the options or the enum alone would send the wrong command.
    list.push_back({PickerKind::outputMedia,
                    "merge.review.outputMedia",
                    "Output",
                    {{"Automatic", true}, {"Video", true}, {"Audio", true}},
                    static_cast<int>(c.outputMedia) - 1});
    // The canvas is offered by the planned output, not the chosen one: with "Automatic" it appears
    // once the schedule resolves to video. Without a schedule there is no canvas picker.
    const auto* planned = std::get_if<Composition::Schedule>(&schedule());
    if (planned && planned->mediaPolicy.output == Composition::OutputMedia::video)
        list.push_back({PickerKind::canvas,
                        "merge.review.canvas",
                        "Canvas",
                        {{"Automatic", true}, {"Landscape", true}, {"Portrait", true}, {"Square", true}},
                        static_cast<int>(c.canvas) - 1});
    return list;
}

// Sends the command for one option of a picker. A kind that pickers does not list at present falls
// through the loop and nothing happens.
void MergeReviewModel::choose(PickerKind kind, int option) {
    for (const Picker& picker : pickers()) {
        if (picker.kind != kind) continue;
        // The range is checked before the option is indexed. Choosing the current option again
        // returns here, so it does not become a step of its own.
        if (option < 0 || option >= static_cast<int>(picker.options.size()) || !picker.options[option].enabled ||
            option == picker.current)
            return;
        using Command = Composition::Command;
        switch (kind) {
        case PickerKind::behavior: perform({Command::SetBehavior{static_cast<Composition::Behavior>(option + 1)}}); break;
        case PickerKind::outputMedia:
            perform({Command::SetOutputMedia{static_cast<Composition::OutputMedia>(option + 1)}});
            break;
        case PickerKind::canvas: perform({Command::SetCanvas{static_cast<Composition::Canvas>(option + 1)}}); break;
        }
        return;
    }
}

bool MergeReviewModel::showsVideoAudioNote() const {
    if (!m_showsImages || editor().composition.behavior != Composition::Behavior::imagesOverSound) return false;
    // The question is put to a copy of the request that carries the edited composition, so the
    // answer follows the current edits while the request itself stays as it was.
    PendingMergeReview edited = m_request;
    edited.composition = editor().composition;
    return edited.includesVideo();
}

std::string MergeReviewModel::treatmentText(const Uuid& id) const {
    const Composition::Occurrence* found = occurrence(id);
    const Composition::Source* source = found ? editor().composition.source(*found) : nullptr;
    const auto* planned = std::get_if<Composition::Schedule>(&schedule());
    // The order of these two checks matters: a missing source has no capabilities to ask for, and
    // without a schedule there is no policy to apply. Only then does a source that is still
    // unprobed read as "Checking media".
    if (!source || !planned) return kReviewOutputChoice;
    if (!source->capabilities) return kCheckingMedia;
    // By the probed tracks, not the extension: a video file without a
    // picture track is sound.
    const MediaKind kind = source->kind == MediaKind::image     ? MediaKind::image
                           : source->capabilities->hasVideo ? MediaKind::video
                                                             : MediaKind::audio;
    using Treatment = Composition::MediaPolicy::Treatment;
    switch (Composition::MediaPolicy::treatment(kind, planned->mediaPolicy)) {
    case Treatment::pictureAndSound: return source->capabilities->hasAudio ? "Picture and sound" : "Picture; no audio";
    case Treatment::soundOnBlack: return "Sound on black";
    case Treatment::imageWithSilence: return "Image; silence";
    case Treatment::soundOnly: return source->capabilities->hasVideo ? "Sound only; picture omitted" : "Sound only";
    case Treatment::soundtrackImage: return "Image over soundtrack";
    }
    // Reached only if the treatment is none of the cases above.
    return kReviewOutputChoice;
}

// ---- Rows

std::string MergeReviewModel::entryTitle(const Uuid& id, const std::string& url) const {
    // Copies of one file share its name, so a copy ordinal above 0 is added: ordinal 2 of "a.mov"
    // reads "a.mov · Copy 2". Ordinal 0 shows the bare name, as does an id that is no longer
    // found.
    std::string title = fileName(url);
    if (const auto* found = occurrence(id); found && found->copyOrdinal > 0)
        title += " \u00B7 Copy " + std::to_string(found->copyOrdinal);
    return title;
}

std::string MergeReviewModel::entryKindWord(const Uuid& id) const {
    const auto* found = occurrence(id);
    // Everything that is not a whole file reads as "Moment", including an id that is not found.
    // Image rows do not come here; rowPresentation writes their word itself.
    return found && found->content.kind == Kind::wholeFile ? "Entire File" : "Moment";
}

std::int64_t MergeReviewModel::openingNumber(const Uuid& id) const {
    const auto* found = occurrence(id);
    // The opening ordinal counts from 0 and the shown number from 1. It comes from the occurrence,
    // not from the row, so it can differ from the row's own number after a move or sort.
    return found ? found->openingOrdinal + 1 : 1;
}

// Fills in what one row shows. The identifiers use the index, which counts from 0, and the visible
// number is one higher: index 0 gives "merge.review.entry.0" and "Remove entry 1". Image rows
// return early, so a field needed by both kinds has to be set before that branch or in both.
MergeReviewModel::RowPresentation MergeReviewModel::rowPresentation(const ListRow& row, int index) const {
    RowPresentation made;
    made.id = row.id;
    made.kind = row.kind;
    made.index = index;
    made.number = index + 1;
    made.title = entryTitle(row.id, row.url);
    made.treatment = treatmentText(row.id);
    made.url = row.url;
    // The service's label is used when there is one; otherwise the label is inferred from the URL
    // alone, with no probed facts handed over.
    const std::string format =
        m_services.formatLabel
            ? m_services.formatLabel(row.url)
            : FileTypeFacts::inferred(row.url, classifyMediaKind(row.url, std::nullopt, false).kind, std::nullopt,
                                      std::nullopt)
                  .shortFormatLabel();
    const std::string original = " \u00B7 Original " + std::to_string(openingNumber(row.id));
    if (row.kind == ListRow::Kind::image) {
        made.identifier = numbered("merge.review.image.", index);
        made.treatmentIdentifier = numbered("merge.review.imageTreatment.", index);
        made.durationIdentifier = numbered("merge.review.imageDuration.", index);
        made.removeIdentifier = numbered("merge.review.removeImage.", index);
        made.kindLine = "Image \u00B7 " + format + original;
        // An image without a placement keeps both duration texts unset instead of showing a zero.
        if (const auto shown = imageDisplayDuration(row.id)) {
            made.duration = preciseTimeCode(*shown);
            made.durationLabel = "Display duration " + *made.duration;
        }
        made.removeHelp = "Remove image from merge";
        made.removeLabel = "Remove image " + std::to_string(made.number);
        made.removeEnabled = editor().composition.canRemove({row.id});
        made.mediaKind = MediaKind::image;
        made.thumbnailIdentity = row.id.string();
        return made;
    }
    // A row without a range is treated as the default range, so the lines below need no separate
    // case.
    const ClipRange range = row.range.value_or(ClipRange{});
    made.identifier = numbered("merge.review.entry.", index);
    made.treatmentIdentifier = numbered("merge.review.treatment.", index);
    made.durationIdentifier = numbered("merge.review.duration.", index);
    made.removeIdentifier = numbered("merge.review.remove.", index);
    made.kindLine = entryKindWord(row.id) + " \u00B7 " + format + original;
    made.rangeLine = preciseTimeCode(range.start) + "\u2013" + preciseTimeCode(range.end);
    // A range whose end is not after its start counts as 0 and never as a negative time: 12.5 to
    // 20 gives 7.5 seconds, 20 to 12.5 gives 0.
    made.duration = preciseTimeCode(range.end > range.start ? range.end - range.start : 0);
    made.durationLabel = "Total duration " + *made.duration;
    made.removeHelp = "Remove from merge";
    made.removeLabel = "Remove entry " + std::to_string(made.number);
    made.removeEnabled = true;
    made.mediaKind = classifyMediaKind(row.url, std::nullopt, false).kind;
    made.seconds = range.start;
    // The frame follows the start; -0 and 0 are one start.
    ThumbnailIdentity identity{row.id, range.start == 0 ? 0.0 : range.start};
    // The start is part of the identity, so a changed start asks for a new frame while a changed
    // end does not. Were -0 left as it is, its minus sign would appear in the text and make a
    // second identity for the same frame.
    made.thumbnailIdentity = row.id.string() + "@" + std::to_string(identity.start);
    return made;
}

std::set<Uuid> MergeReviewModel::targetIDs(const Uuid& rowID) const {
    // A menu opened on a selected row acts on the whole selection, one opened elsewhere on that
    // row alone. With A and B selected, B gives both and C gives only C; the selection itself does
    // not change.
    if (editor().selection.contains(rowID)) return editor().selection;
    return {rowID};
}

std::vector<MergeReviewModel::MenuItem> MergeReviewModel::entryMenu(const Uuid& rowID) const {
    // Remove is judged on the same targets that chooseMenuItem will act on, so the menu's state
    // and its effect refer to the same entries.
    return {{"Move Up", true, false},
            {"Move Down", true, false},
            {"Duplicate Selection", true, false},
            {"", false, true},
            {"Remove", editor().composition.canRemove(targetIDs(rowID)), false}};
}

void MergeReviewModel::chooseMenuItem(const Uuid& rowID, RowMenuItem item) {
    const std::set<Uuid> targets = targetIDs(rowID);
    using Command = Composition::Command;
    switch (item) {
    case RowMenuItem::moveUp: perform({Command::MoveSelection{targets, -1}}); break;
    case RowMenuItem::moveDown: perform({Command::MoveSelection{targets, +1}}); break;
    case RowMenuItem::duplicate: perform({Command::Duplicate{targets}}); break;
    case RowMenuItem::remove:
        // Asked again because the composition may have changed since the menu's states were made.
        if (editor().composition.canRemove(targets)) removeEntries(targets);
        break;
    }
}

void MergeReviewModel::removeEntry(const Uuid& id) {
    if (!editor().composition.canRemove({id})) return;
    perform({Composition::Command::Remove{id}});
    // Read after the command, so that a selection changed by the command is kept, less the removed
    // id.
    std::set<Uuid> kept = editor().selection;
    kept.erase(id);
    setSelection(std::move(kept));
}

void MergeReviewModel::removeEntries(std::optional<std::set<Uuid>> ids) {
    // Copied before the command, since it serves both as the default target and as the list of
    // what may stay selected.
    const std::set<Uuid> before = editor().selection;
    perform({Composition::Command::RemoveSelection{ids ? *ids : before}});
    std::set<Uuid> kept;
    for (const Uuid& id : before)
        if (occurrence(id)) kept.insert(id);
    setSelection(std::move(kept));
}

void MergeReviewModel::duplicateSelection() { perform({Composition::Command::Duplicate{editor().selection}}); }

void MergeReviewModel::moveSelection(std::int64_t by) {
    perform({Composition::Command::MoveSelection{editor().selection, by}});
}

// Moves rows of one section, with places counted within that section. The result says whether the
// command was sent, not whether the order changed.
bool MergeReviewModel::moveRows(Composition::Role role, const std::set<int>& rows, int destination) {
    const auto sections = listSections();
    const auto section =
        std::find_if(sections.begin(), sections.end(), [&](const ListSection& s) { return s.role == role; });
    if (section == sections.end()) return false;
    const auto& list = section->rows;
    const int count = static_cast<int>(list.size());
    // The set is sorted, so its first and last members bound all the others. The destination is a
    // gap between rows and may equal the count, meaning after the last row. An empty section fails
    // here for any row, which keeps the back() below from being called on an empty list.
    if (rows.empty() || *rows.begin() < 0 || *rows.rbegin() >= count || destination < 0 || destination > count)
        return false;
    // The rows' places among their role's occurrences, which is what the
    // command counts (an occurrence without a source shows no row).
    std::set<int> positions;
    for (const int row : rows) positions.insert(list[row].position);
    // If the rows stand at positions 0, 2 and 3 because position 1 has no source, destination 1
    // becomes position 2, and destination 3, the end, becomes 3 + 1 = 4. Passing the row numbers
    // on directly would move the wrong entries.
    const int to = destination < count ? list[destination].position : list.back().position + 1;
    perform({Composition::Command::MoveOffsets{std::move(positions), to, role}});
    return true;
}

// ---- Arrangement

std::string MergeReviewModel::sortKeyTitle(Composition::SortKey key) {
    switch (key) {
    case Composition::SortKey::name: return "File Name";
    case Composition::SortKey::fileType: return "File Type";
    case Composition::SortKey::modifiedDate: return "Modified Date";
    case Composition::SortKey::dateAdded: return "Date Added";
    case Composition::SortKey::duration: return "Duration";
    }
    return "File Name";
}

std::pair<std::string, std::string> MergeReviewModel::sortDirectionTitles(Composition::SortKey key) {
    // The first title of a pair is not the ascending order for each key: names and types lead with
    // A, dates with the newest and durations with the longest. Code that turns the chosen title
    // into the reversed flag has to allow for this.
    switch (key) {
    case Composition::SortKey::name:
    case Composition::SortKey::fileType: return {"A \u2192 Z", "Z \u2192 A"};
    case Composition::SortKey::modifiedDate:
    case Composition::SortKey::dateAdded: return {"Newest First", "Oldest First"};
    case Composition::SortKey::duration: return {"Longest First", "Shortest First"};
    }
    return {"A \u2192 Z", "Z \u2192 A"};
}

std::string MergeReviewModel::arrangementTitle() const {
    const Composition& c = editor().composition;
    // A custom order takes precedence over a sort key that is still set.
    if (c.usesCustomOrder) return "Custom Order";
    return c.sortKey ? sortKeyTitle(*c.sortKey) : "Original Order";
}

// Name, type and duration are always offered; each date key only when at least one file used by
// the composition has that date in the folder's list. Without the service or its list neither date
// key appears.
std::vector<Composition::SortKey> MergeReviewModel::availableSortKeys() const {
    bool modified = false, added = false;
    if (const std::vector<FileItem>* items = m_services.folderItems ? m_services.folderItems() : nullptr) {
        std::unordered_set<std::string> referenced;
        // Both sides are standardized before comparing, so two spellings of one path match. Folder
        // files that the merge does not use are passed over, since their dates would offer a key
        // that sorts nothing here.
        for (const auto& source : editor().composition.referencedSources()) referenced.insert(standardizedPath(source.url));
        for (const FileItem& item : *items) {
            if (!referenced.contains(standardizedPath(item.url.native()))) continue;
            modified = modified || item.modifiedDate.has_value();
            added = added || item.firstObservedAt.has_value();
        }
    }
    using Key = Composition::SortKey;
    std::vector<Key> keys{Key::name, Key::fileType};
    if (modified) keys.push_back(Key::modifiedDate);
    if (added) keys.push_back(Key::dateAdded);
    keys.push_back(Key::duration);
    return keys;
}

std::map<Uuid, Composition::SortMetadata> MergeReviewModel::sortMetadata() const {
    // The map points into the service's list and is used only within this call, so the list must
    // stay unchanged until it returns. If two items share a path, the first one counts.
    std::unordered_map<std::string, const FileItem*> byPath;
    if (const std::vector<FileItem>* items = m_services.folderItems ? m_services.folderItems() : nullptr)
        for (const FileItem& item : *items) byPath.emplace(standardizedPath(item.url.native()), &item);
    std::map<Uuid, Composition::SortMetadata> metadata;
    for (const auto& source : editor().composition.sources) {
        // A source that the folder does not list still gets an entry, with both dates left at
        // their defaults, so the result covers every source.
        Composition::SortMetadata dates;
        if (const auto found = byPath.find(standardizedPath(source.url)); found != byPath.end())
            dates = {found->second->modifiedDate, found->second->firstObservedAt};
        metadata.emplace(source.id, dates);
    }
    return metadata;
}

void MergeReviewModel::applySort(Composition::SortKey key, bool reversed) {
    // The dates are collected at the moment of sorting and travel inside the command.
    perform({Composition::Command::Sort{key, reversed, sortMetadata()}});
}

void MergeReviewModel::resetOrder() { perform({Composition::Command::ResetOrder{}}); }

void MergeReviewModel::evenlyDistributeImages() { perform({Composition::Command::EvenlyDistributeImages{}}); }

bool MergeReviewModel::showsEvenlyDistribute() const {
    return m_showsImages && editor().composition.behavior == Composition::Behavior::imagesOverSound;
}

bool MergeReviewModel::canEvenlyDistribute() const {
    // Being shown is not enough: without a still there is nothing to distribute, so the command
    // appears but is disabled.
    return showsEvenlyDistribute() && !editor().composition.stillOccurrences().empty();
}

std::optional<std::string> MergeReviewModel::selectionCountText() const {
    if (editor().selection.empty()) return std::nullopt;
    return std::to_string(editor().selection.size()) + " selected";
}

// Compares where the images and the soundtrack end and describes the difference. It applies only
// to images over sound, where the two run side by side.
std::optional<MergeReviewModel::TailNotice> MergeReviewModel::tailNotice() const {
    if (editor().composition.behavior != Composition::Behavior::imagesOverSound) return std::nullopt;
    const auto* planned = std::get_if<Composition::Schedule>(&schedule());
    if (!planned) return std::nullopt;
    // The last placements, not the largest ends.
    const auto endOf = [](const std::vector<Composition::Placement>& list) {
        // An empty list ends at 0, so a 15-second soundtrack without images is reported as 15
        // seconds of black.
        return list.empty() ? 0.0 : list.back().offset + list.back().duration;
    };
    const double images = endOf(planned->imagePlacements);
    const double sound = endOf(planned->placements);
    // With the last image at offset 8 for 4 seconds and sound until 15, the images end at 12 and 3
    // seconds of black remain. Were the images to end at 20, the other notice would report 5
    // seconds of silence. Equal ends give no notice.
    if (images < sound)
        return TailNotice{"merge.review.blackTail",
                          "Black after images: " + preciseTimeCode(sound - images) + "; audio continues."};
    if (images > sound)
        return TailNotice{"merge.review.silentTail",
                          "Silence after soundtrack: " + preciseTimeCode(images - sound) + "; images continue."};
    return std::nullopt;
}

// ---- Selection commands

std::set<Uuid> MergeReviewModel::selectedStillIDs() const {
    std::set<Uuid> stills;
    // Timed entries and ids no longer in the composition are left out, so the result may be
    // smaller than the selection, or empty.
    for (const Uuid& id : editor().selection)
        if (const auto* found = occurrence(id); found && found->content.kind == Kind::still) stills.insert(id);
    return stills;
}

// Lists the commands in a fixed order. editSelection finds the edit command by casting
// SelectionCommand to an index into this list, so the enum and the order here have to change
// together.
std::vector<MergeReviewModel::CommandState> MergeReviewModel::selectionCommands() const {
    const auto& selection = editor().selection;
    std::vector<CommandState> list;
    // One still in the selection is enough to turn the edit command into the duration editor, even
    // with timed entries beside it; those are left out by selectedStillIDs.
    if (!selectedStillIDs().empty()) {
        list.push_back({"merge.review.editImageDuration", "Edit Duration\u2026", true, ""});
    } else {
        bool oneEntry = false;
        if (selection.size() == 1) {
            const auto timed = entries();
            // A single selected id must also be among the timed entries, since only those have a
            // range to edit.
            oneEntry = std::any_of(timed.begin(), timed.end(), [&](const Entry& e) { return e.id == *selection.begin(); });
        }
        list.push_back({"merge.review.editRange", selection.empty() ? "Edit Timing\u2026" : "Edit Range\u2026", oneEntry, ""});
    }
    list.push_back({"merge.review.duplicate", "Duplicate", !selection.empty(), ""});
    list.push_back({"merge.review.removeSelection", "Remove", editor().composition.canRemove(selection), ""});
    const bool blocked = sourceStatusMessage().has_value();
    // The block is tested first, so no preview is built while a source status message stands.
    const bool plays = !blocked && selectionPreview(false).has_value();
    list.push_back({"merge.review.preview", "Preview", plays, ""});
    list.push_back({"merge.review.playEntry", "Play Entry", plays, ""});
    list.push_back({"merge.review.previewJoin", "Preview Join", !blocked && selectionPreview(true).has_value(),
                    "Preview two seconds on either side of this join."});
    return list;
}

void MergeReviewModel::editSelection() {
    // The stills come first here as in selectionCommands, so the editor that opens is the one the
    // command's title named.
    if (!selectedStillIDs().empty()) editImageDuration();
    else if (selectionCommands()[static_cast<int>(SelectionCommand::edit)].enabled) editRange();
}

void MergeReviewModel::editImageDuration() { setDetail(Detail::imageDuration(selectedStillIDs())); }

void MergeReviewModel::editRange() {
    const auto& selection = editor().selection;
    // Takes the first selected entry in the order of entries() and opens nothing if none is
    // selected. Through editSelection there is exactly one; a direct call with several selected
    // edits only that first one.
    for (const Entry& entry : entries())
        if (selection.contains(entry.id)) {
            setDetail(Detail::range(entry));
            return;
        }
}

void MergeReviewModel::openPreview(bool join) {
    const auto& selection = editor().selection;
    if (selection.size() != 1) return;
    // Built anew rather than taken from selectionPreview, so it can be moved into the detail while
    // the cached one goes on answering for the command states. If the build fails, the current
    // detail stays as it is.
    auto built = CompositionPreview::build(editor().composition, *selection.begin(), join, kPreviewMargin);
    if (auto* preview = std::get_if<CompositionPreview>(&built)) setDetail(Detail::preview(std::move(*preview)));
}

}  // namespace tovrin
