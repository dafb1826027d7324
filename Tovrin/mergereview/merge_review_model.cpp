/*
 * Keeps a merge review's plan in one editor and lets two checks write what they find back into it.
 * A user edit that can alter the plan drops the cached values, changes the editor and calls
 * followKeys(), which starts a check again when its key has changed. Results carry the key or run
 * number they were started for and are discarded when that is out of date. Probing works on a
 * launcher with its own copy of the composition, so editing can go on meanwhile. appear() has to
 * come first, since followKeys() does nothing while the review is hidden.
 */
#include "Tovrin/mergereview/merge_review_model.h"

#include "Tovrin/appstate/browser/browser_items.h"
#include "Tovrin/appstate/listing/listing_model.h"
#include "Tovrin/appstate/merge/merge_model.h"
#include "Tovrin/files/folder_path_chain.h"
#include "Tovrin/mergerender/composition_source_preparation.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <string_view>
#include <type_traits>

namespace tovrin {

namespace {

using Composition = MediaComposition;

// Mixes one value into the seed. The shifted seed takes part in every step, so the result depends
// on the order of the calls as well as on the values.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t uuidHash(const Uuid& id) {
    const auto& bytes = id.bytes();
    // Views the id's raw bytes as characters without copying them. The length is passed
    // explicitly, so a zero byte inside an id does not cut it short.
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The reviews' source checks: one probe after another per review, a few
// reviews (a closing one still finishing its probe) side by side.
TaskLauncher& reviewWork() {
    // Built on the first call and shared from then on, so a job can outlast the review that
    // launched it.
    static TaskLauncher launcher(2);
    return launcher;
}

// Rethrowing is the way to get at the type behind an exception_ptr. The pointer must hold an
// exception: rethrowing a null one is undefined.
std::string failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The source files could not be read.";
    }
}

}  // namespace

// ---- Nested values

std::size_t MergeReviewModel::DestinationKey::hash() const {
    std::size_t seed = 0;
    // The count goes in before the URLs, so lists of different lengths already differ in the first
    // step.
    combine(seed, sources.size());
    for (const auto& url : sources) combine(seed, std::hash<std::string>{}(url));
    combine(seed, asks ? 1 : 0);
    combine(seed, std::hash<std::uint64_t>{}(revision));
    return seed;
}

// setDetail() compares this id to decide whether the focus moves, so two details with one id count
// as the same panel even when their contents differ.
Uuid MergeReviewModel::Detail::id() const {
    return std::visit(
        [](const auto& c) -> Uuid {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Range>) return c.entry.id;
            else if constexpr (std::is_same_v<C, Preview>) return c.preview.id;
            else return c.token;
        },
        value);
}

std::size_t MergeReviewModel::ThumbnailIdentity::hash() const {
    std::size_t seed = uuidHash(occurrenceID);
    // -0 == 0, so both hash as 0.
    const double folded = start == 0 ? 0.0 : start;
    combine(seed, std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(folded)));
    return seed;
}

const char* MergeReviewModel::conditionName(Condition condition) {
    switch (condition) {
    case Condition::scheduleSucceeds: return "scheduleSucceeds";
    case Condition::destinationSet: return "destinationSet";
    case Condition::destinationPrepared: return "destinationPrepared";
    case Condition::noDestinationError: return "noDestinationError";
    case Condition::sourcesPrepared: return "sourcesPrepared";
    case Condition::noSourceError: return "noSourceError";
    }
    return "scheduleSucceeds";
}

bool MergeReviewModel::EditorSame::operator()(const MediaCompositionEditor& a, const MediaCompositionEditor& b) const {
    const auto sameStack = [](const std::vector<MediaCompositionEditor::Snapshot>& x,
                              const std::vector<MediaCompositionEditor::Snapshot>& y) {
        // Compares depth and top alone, so the cost does not grow with the length of the history.
        // The empty test guards back(), which has no element to return on an empty stack.
        return x.size() == y.size() && (x.empty() || x.back() == y.back());
    };
    return a.composition == b.composition && a.selection == b.selection && sameStack(a.undoStack, b.undoStack) &&
           sameStack(a.redoStack, b.redoStack);
}

MergeReviewModel::Services MergeReviewModel::Services::live(OutputDestinationService& outputs) {
    Services services;
    services.prepareSources = [](const Composition& composition, std::stop_token stop) {
        return prepareCompositionSources(composition, std::move(stop));
    };
    // Held through a QPointer, which turns null when the service is destroyed; a request made
    // after that does nothing and its completion is not called.
    services.compositionDestination = [outputs = QPointer<OutputDestinationService>(&outputs)](
                                          const Composition& composition,
                                          OutputDestinationService::Completion<CompositionDestination> completion) {
        if (outputs) outputs->compositionDestination(composition, std::move(completion));
    };
    services.outputs = &outputs;
    services.launcher = &reviewWork();
    services.home = QDir::homePath().toStdString();
    return services;
}

// ---- Life

MergeReviewModel::MergeReviewModel(PendingMergeReview request, Services services, Callbacks callbacks, QObject* parent)
    : ObservableObject(parent), m_request(std::move(request)), m_services(std::move(services)),
      m_callbacks(std::move(callbacks)), m_showsImages(!m_request.composition.stillImageURLs().empty()),
      m_editor(*this, MergeReviewProperty::editor, MediaCompositionEditor(m_request.composition)),
      m_sourceCheck(
          this, m_services.launcher ? *m_services.launcher : reviewWork(), "merge-review.sources",
          [prepare = m_services.prepareSources](const SourceCheck& check, std::stop_token stop) {
              // Works from a captured copy of prepareSources and the composition carried in the
              // check, so the background job reads no member of the model.
              return prepare(*check.composition, std::move(stop));
          },
          [this](const SourceCheck& check, Composition prepared) { applySources(check.ids, prepared); }) {
    m_sourceCheck.setFailureHandler(
        [this](const SourceCheck& check, std::exception_ptr failure) { failSources(check.ids, failure); });
    if (OutputDestinationService* outputs = m_services.outputs) {
        // Read before the first check can start, so the first destination key already carries the
        // current revision.
        m_rulesRevision.set(outputs->directoryRulesRevision());
        // With this as the context object, Qt drops the connection when the model is destroyed.
        connect(outputs, &OutputDestinationService::directoryRulesChanged, this, [this] {
            m_rulesRevision.set(m_services.outputs->directoryRulesRevision());
            // The revision belongs to the destination key alone, so a rule change decides the
            // destination again and leaves the source check as it is.
            followKeys();
        });
    }
}

// The confirmation job may still be running. The stop request asks it to end early, and its posted
// completion finds a null QPointer and does nothing.
MergeReviewModel::~MergeReviewModel() { m_confirmStop.request_stop(); }

std::unique_ptr<MergeReviewModel> MergeReviewModel::forPendingReview(const MergeReviewModels& models, QObject* parent) {
    const auto& pending = models.merge.pendingMergeReview();
    if (!pending) return nullptr;
    // The callbacks keep a plain pointer, so the merge model has to outlive the review. The same
    // holds for the items and the listing captured below.
    MergeModel* merge = &models.merge;
    Callbacks callbacks{
        [merge](Composition composition) {
            // The edited composition has to be stored before confirmMergeReview() is called, or
            // the merge would go on with the composition as it was when the review opened.
            if (merge->pendingMergeReview())
                merge->editPendingMergeReview([&](std::optional<PendingMergeReview>& review) {
                    if (review) review->composition = std::move(composition);
                });
            merge->confirmMergeReview();
        },
        [merge] { merge->setPendingMergeReview(std::nullopt); }};
    Services services = Services::live(models.outputs);
    services.formatLabel = [items = &models.items](const std::string& url) {
        return items->fileTypeFacts(url).shortFormatLabel();
    };
    // Asks the listing anew on each call. The pointer leads into the listing's current snapshot,
    // so use it at once and do not keep it.
    services.folderItems = [listing = &models.listing] { return &listing->folderSnapshot().items; };
    return std::make_unique<MergeReviewModel>(*pending, std::move(services), std::move(callbacks), parent);
}

// Takes off the margins first, then applies the limits. A width of 1000 gives 960, 1200 gives 980
// and 500 gives 640, so in a small window the sheet can be larger than the space available.
MergeReviewModel::SheetSize MergeReviewModel::sheetSize(double availableWidth, double availableHeight) {
    // fmin and fmax pass over a NaN operand, so a size that is not a number
    // takes the largest sheet.
    return {std::fmax(std::fmin(availableWidth - 40, 980), 640), std::fmax(std::fmin(availableHeight - 30, 800), 340)};
}

// ---- Editing

void MergeReviewModel::store(MediaCompositionEditor editor) {
    // Dropped before the editor changes, so a listener that reads schedule() when the change is
    // announced does not get the old plan. followKeys() comes last because it works out the keys
    // from the new editor.
    invalidate();
    m_editor.set(std::move(editor));
    followKeys();
}

void MergeReviewModel::setEditor(MediaCompositionEditor editor) { store(std::move(editor)); }

void MergeReviewModel::perform(const Composition::Command& command) {
    // A command that changes nothing leaves no step: tried on a copy of the
    // composition first, so the history is not copied for nothing.
    Composition trial = editor().composition;
    // The trial only answers whether the command changes anything. The command then runs a second
    // time through the editor, which is what records the undo step.
    if (!trial.apply(command)) return;
    invalidate();
    m_editor.editInPlace([&](MediaCompositionEditor& e) { e.perform(command); });
    followKeys();
}

// Neither check's key reads the selection and the schedule does not depend on it, so followKeys()
// is not called and the cached schedule is kept.
void MergeReviewModel::setSelection(std::set<Uuid> selection) {
    if (selection == editor().selection) return;
    // Only the previews follow the selection.
    m_revision.previews[0].reset();
    m_revision.previews[1].reset();
    m_editor.editInPlace([&](MediaCompositionEditor& e) { e.selection = std::move(selection); });
}

// A step back can bring back other sources or another forceAsk, so the keys are followed just as
// after a new command. With nothing to undo, the cached values stay.
void MergeReviewModel::undo() {
    if (editor().undoStack.empty()) return;
    invalidate();
    m_editor.editInPlace([](MediaCompositionEditor& e) { e.undo(); });
    followKeys();
}

void MergeReviewModel::redo() {
    if (editor().redoStack.empty()) return;
    invalidate();
    m_editor.editInPlace([](MediaCompositionEditor& e) { e.redo(); });
    followKeys();
}

// forceAsk is part of the destination key, so both the switch and its undo have the destination
// decided again.
void MergeReviewModel::toggleForceAsk() { perform({Composition::Command::SetForceAsk{!editor().composition.forceAsk}}); }

void MergeReviewModel::setDetail(std::optional<Detail> detail) {
    const auto idOf = [](const std::optional<Detail>& d) { return d ? std::optional<Uuid>(d->id()) : std::nullopt; };
    // From no panel to panel A the ids differ and the list loses the focus; from A to none they
    // differ again and the list gets it back. Replacing A by an altered A with the same id, or
    // none by none, leaves the focus alone.
    const bool moved = idOf(m_detail.get()) != idOf(detail);
    const bool closes = !detail;
    m_detail.set(std::move(detail));
    if (moved) setReviewHasFocus(closes);
}

// The panel closes even when the command changed nothing, unlike applyImageDuration(), which can
// keep its panel open.
void MergeReviewModel::applyRange(const Uuid& entryID, ClipRange range, double sourceDuration) {
    perform({Composition::Command::SetRange{entryID, range, sourceDuration}});
    setDetail(std::nullopt);
}

// Ids without a placement are passed over: durations of 3 and 3 give 3, 3 and 5 give none, and a
// set without any placed image gives none. The comparison is exact, with no rounding.
std::optional<double> MergeReviewModel::commonImageDuration(const std::set<Uuid>& ids) const {
    const auto* planned = std::get_if<Composition::Schedule>(&schedule());
    if (!planned) return std::nullopt;
    std::optional<double> common;
    for (const auto& placement : planned->imagePlacements) {
        if (!ids.contains(placement.occurrenceID)) continue;
        if (common && *common != placement.duration) return std::nullopt;
        common = placement.duration;
    }
    return common;
}

bool MergeReviewModel::applyImageDuration(const std::set<Uuid>& ids, double seconds) {
    perform({Composition::Command::SetImageDuration{ids, seconds}});
    // Looks at the outcome and not at whether the command changed something, so images that
    // already had this duration count as success. A still without a display duration compares
    // unequal and keeps the panel open. With no matching still the result is true.
    for (const auto& occurrence : editor().composition.occurrences) {
        if (!ids.contains(occurrence.id) || occurrence.content.kind != Composition::Content::Kind::still) continue;
        if (occurrence.displayDuration != seconds) return false;
    }
    setDetail(std::nullopt);
    return true;
}

MergeReviewModel::EditActions MergeReviewModel::editActions(std::function<bool(bool redo)> fieldStep) {
    // The returned actions may be kept longer than the model; once it is gone, their undo and redo
    // do nothing.
    QPointer<MergeReviewModel> self(this);
    return EditActions::preferringField(
        std::move(fieldStep), [self] { if (self) self->undo(); }, [self] { if (self) self->redo(); });
}

// ---- Computed

const std::variant<Composition::Schedule, Composition::ScheduleFailure>& MergeReviewModel::schedule() const {
    // Worked out on the first read after an edit. The returned reference points into m_revision,
    // so it must not be held across a call that invalidates it.
    if (!m_revision.schedule) m_revision.schedule = editor().composition.schedule();
    return *m_revision.schedule;
}

std::vector<MergeReviewModel::Entry> MergeReviewModel::entries() const {
    const Composition& c = editor().composition;
    std::vector<Entry> list;
    for (const auto& occurrence : c.sequenceOccurrences()) {
        // Images may also stand in the sequence, so the role alone is not enough to pick out timed
        // entries. An occurrence whose source is not found is left out as well.
        if (occurrence.content.kind == Composition::Content::Kind::still) continue;
        if (const auto* source = c.source(occurrence)) list.push_back({occurrence.id, {source->url, occurrence.content.range}});
    }
    return list;
}

std::vector<MergeReviewModel::ImageEntry> MergeReviewModel::imageEntries() const {
    const Composition& c = editor().composition;
    std::vector<ImageEntry> list;
    for (const auto& occurrence : c.stillOccurrences())
        if (const auto* source = c.source(occurrence)) list.push_back({occurrence.id, source->url});
    return list;
}

std::vector<Uuid> MergeReviewModel::sourceIDs() const {
    std::vector<std::pair<std::string, Uuid>> named;
    for (const auto& source : editor().composition.referencedSources()) named.emplace_back(source.id.string(), source.id);
    // followKeys() compares these lists element by element. Sorting makes the result independent
    // of the order of the entries, so moving an entry does not have the sources probed again.
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Uuid> ids;
    ids.reserve(named.size());
    for (auto& [text, id] : named) ids.push_back(id);
    return ids;
}

MergeReviewModel::DestinationKey MergeReviewModel::destinationKey() const {
    // The URLs keep their order here, unlike in sourceIDs(), so a move that changes that order has
    // the destination decided again.
    return {editor().composition.orderedSourceURLs(), editor().composition.forceAsk, m_rulesRevision.get()};
}

std::vector<MergeReviewModel::ListSection> MergeReviewModel::listSections() const {
    const Composition& c = editor().composition;
    // Each occurrence's place among the occurrences of its role.
    std::map<Uuid, int> positions;
    int sequence = 0, images = 0;
    // Counts every occurrence, including those that get no row below. If the second of three
    // sequence occurrences has no source, the two rows shown have positions 0 and 2, so a position
    // is not a row index.
    for (const auto& occurrence : c.occurrences)
        positions[occurrence.id] = occurrence.role == Composition::Role::sequence ? sequence++ : images++;
    const auto rowOf = [&](const Composition::Occurrence& occurrence) -> std::optional<ListRow> {
        const auto* source = c.source(occurrence);
        if (!source) return std::nullopt;
        ListRow row{occurrence.id, ListRow::Kind::timed, source->url, std::nullopt, positions[occurrence.id]};
        if (occurrence.content.kind == Composition::Content::Kind::still)
            row.kind = ListRow::Kind::image;
        else
            row.range = occurrence.content.range;
        return row;
    };
    // Both conditions are needed: a review that opened without images keeps the single run
    // whatever its behavior is.
    if (m_showsImages && c.behavior == Composition::Behavior::imagesOverSound) {
        ListSection sound{kSoundHeading, Composition::Role::sequence, {}, false};
        for (const auto& occurrence : c.sequenceOccurrences())
            if (occurrence.content.kind != Composition::Content::Kind::still)
                if (auto row = rowOf(occurrence)) sound.rows.push_back(std::move(*row));
        ListSection pictures{kImagesHeading, Composition::Role::soundtrackImage, {}, false};
        for (const auto& occurrence : c.stillOccurrences())
            if (auto row = rowOf(occurrence)) pictures.rows.push_back(std::move(*row));
        pictures.showsNoImagesNote = pictures.rows.empty();
        return {std::move(sound), std::move(pictures)};
    }
    // Here images in the sequence are listed among the timed entries, in sequence order.
    ListSection run{"", Composition::Role::sequence, {}, false};
    for (const auto& occurrence : c.sequenceOccurrences())
        if (auto row = rowOf(occurrence)) run.rows.push_back(std::move(*row));
    return {std::move(run)};
}

std::string MergeReviewModel::title() const {
    // Only the composition of the copy is replaced, so m_request keeps the review as it was
    // opened.
    PendingMergeReview edited = m_request;
    edited.composition = editor().composition;
    return edited.title();
}

std::optional<std::string> MergeReviewModel::totalDurationText() const {
    const auto* planned = std::get_if<Composition::Schedule>(&schedule());
    if (!planned) return std::nullopt;
    return "Total " + preciseTimeCode(planned->duration);
}

std::string MergeReviewModel::summaryText() const {
    const Composition& c = editor().composition;
    // Entries count occurrences and files count distinct sources in use: one file used twice plus
    // another gives 3 entries and 2 source files.
    return std::to_string(c.occurrences.size()) + " entries \u00B7 " + std::to_string(c.referencedSources().size()) +
           " source files";
}

std::optional<std::string> MergeReviewModel::outputModeText() const {
    const auto* planned = std::get_if<Composition::Schedule>(&schedule());
    if (!planned) return std::nullopt;
    return clipExportModeTitle(planned->mode);
}

std::optional<std::string> MergeReviewModel::sourceStatusMessage() const {
    // The error goes first because a failed check also records its ids as prepared; tested later,
    // it would be hidden by the schedule's result.
    if (const auto& error = sourcePreparationError()) return error;
    if (confirming()) return kCheckingSources;
    if (preparedSourceIDs() && *preparedSourceIDs() == sourceIDs()) {
        // The schedule's failure is held back until the probes are in, because the capabilities
        // they write cause the schedule to be worked out again.
        if (const auto* failure = std::get_if<Composition::ScheduleFailure>(&schedule())) return failure->message();
        return std::nullopt;
    }
    return kCheckingSources;
}

std::string MergeReviewModel::destinationText() const {
    if (const auto& error = destinationError()) return *error;
    const auto& destination = editor().composition.destination;
    // After an edit the composition may still hold the destination decided for an older key, so it
    // is shown only while the prepared key matches the current one.
    if (preparedDestinationKey() && *preparedDestinationKey() == destinationKey() && destination) {
        switch (destination->rule.mode) {
        case OutputRuleMode::askEveryTime: return kAskBeforeMerge;
        case OutputRuleMode::fixedFolder:
            if (destination->rule.folderPath) return *destination->rule.folderPath;
            // A fixed folder rule without a path shows the fallback directory.
            return destination->fallbackDirectory;
        case OutputRuleMode::nextToSource: return destination->fallbackDirectory;
        }
    }
    return kCheckingDestination;
}

std::string MergeReviewModel::destinationRowText() const {
    // Tested before anything else, so while forceAsk is on the row shows neither a destination
    // error nor the checking text.
    if (editor().composition.forceAsk) return kAskAfterMerge;
    return FolderPathChain::abbreviatingHome(destinationText(), m_services.home);
}

std::string MergeReviewModel::changeDestinationTitle() const {
    return editor().composition.forceAsk ? kUseDefaultDestination : kChangeDestination;
}

// The two prepared conditions compare with keys worked out on the spot. An edit that changes a key
// makes them false at once, without anything having to be reset.
bool MergeReviewModel::holds(Condition condition) const {
    switch (condition) {
    case Condition::scheduleSucceeds: return std::holds_alternative<Composition::Schedule>(schedule());
    case Condition::destinationSet: return editor().composition.destination.has_value();
    case Condition::destinationPrepared: return preparedDestinationKey() && *preparedDestinationKey() == destinationKey();
    case Condition::noDestinationError: return !destinationError();
    case Condition::sourcesPrepared: return preparedSourceIDs() && *preparedSourceIDs() == sourceIDs();
    case Condition::noSourceError: return !sourcePreparationError();
    }
    return false;
}

std::optional<MergeReviewModel::Condition> MergeReviewModel::confirmationFailure() const {
    for (const Condition condition : kConditions)
        if (!holds(condition)) return condition;
    return std::nullopt;
}

bool MergeReviewModel::confirm() {
    if (!canConfirm()) return false;
    // The number identifies this run. disappear() raises it too, so a completion that arrives
    // after hiding is recognised as stale.
    const std::uint64_t run = ++m_confirmRun;
    // A stop source cannot be reset once stop was requested, so each run gets a new one.
    m_confirmStop = std::stop_source();
    // Makes canConfirm() false, so a second press during the check is refused.
    m_confirming.set(true);
    QPointer<MergeReviewModel> self(this);
    TaskLauncher& launcher = m_services.launcher ? *m_services.launcher : reviewWork();
    // The job gets its own copies and uses the model's stop token, ignoring the one the launcher
    // passes in. It does not look at self, which is only handed on to the completion.
    launcher.launch("merge-review.confirm", [self, run, composition = editor().composition,
                                              prepare = m_services.prepareSources,
                                              stop = m_confirmStop.get_token()](std::stop_token) {
        std::optional<Composition> prepared;
        std::exception_ptr failure;
        // An exception cannot cross threads by itself, so it is stored and judged in
        // finishConfirmation().
        try {
            prepared = prepare ? prepare(composition, stop) : composition;
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted to the application object because the model may be gone by now. self is tested
        // when the call runs on the main thread, where the model lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, composition, prepared = std::move(prepared), failure] {
                if (self) self->finishConfirmation(run, composition, prepared, failure);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void MergeReviewModel::finishConfirmation(std::uint64_t run, const Composition& checked,
                                          const std::optional<Composition>& prepared, const std::exception_ptr& failure) {
    if (run != m_confirmRun || !m_confirming.get()) return;
    // Cleared before the rest, since canConfirm() below refuses while it is set.
    m_confirming.set(false);
    // Edited since Merge was pressed: the user is not done; Merge asks again.
    if (!m_appeared || editor().composition != checked) return;
    const std::vector<Uuid> ids = sourceIDs();
    if (!prepared) {
        // Rethrown just to tell a cancellation, which ends quietly, from a real failure, which
        // becomes the source check's error.
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError&) {
            return;
        } catch (...) {
        }
        // The error blocks canConfirm() until followKeys() starts another source check, which
        // happens when the source ids change or the review appears again.
        failSources(ids, failure);
        return;
    }
    // Applied first, so the composition handed on contains what this check found. The rule is then
    // tested once more, because new capabilities can make the schedule fail.
    applySources(ids, *prepared);
    if (!canConfirm()) return;
    if (m_callbacks.confirm) m_callbacks.confirm(editor().composition);
}

// Only passes the wish on; the running checks end through disappear() or the destructor.
void MergeReviewModel::cancel() {
    if (m_callbacks.cancel) m_callbacks.cancel();
}

// ---- The checks

void MergeReviewModel::appear() {
    if (m_appeared) return;
    m_appeared = true;
    // Shown again: both run afresh, as on the first appearance.
    m_sourceCheck.clear();
    m_sourceCheck.appear();
    // Without a remembered key followKeys() sees a difference and starts the check even if the
    // destination key is the same as before hiding.
    m_destinationRunKey.reset();
    followKeys();
}

void MergeReviewModel::disappear() {
    if (!m_appeared) return;
    m_appeared = false;
    m_sourceCheck.disappear();
    m_sourcesPending = false;
    // Hidden: a Merge still checking hands nothing on.
    m_confirmStop.request_stop();
    // A stop request may come too late, when the completion is already queued. The new number
    // makes finishConfirmation() ignore it.
    ++m_confirmRun;
    m_confirming.set(false);
    m_destinationPending = false;
    // The destination request gets no stop token, so it is left to finish and its answer is
    // ignored.
    ++m_destinationRun;
    m_destinationRunKey.reset();
}

// A run for a key that was prepared before (a source removed and put back
// while its check ran) is still a check under way.
bool MergeReviewModel::isCheckingSources() const {
    return m_sourcesPending || confirming() || !holds(Condition::sourcesPrepared);
}

bool MergeReviewModel::isCheckingDestination() const {
    return m_destinationPending || !holds(Condition::destinationPrepared);
}

void MergeReviewModel::followKeys() {
    if (!m_appeared) return;
    std::vector<Uuid> ids = sourceIDs();
    // Compared with the key the check was last given, not with the prepared ids, so an edit that
    // leaves the sources alone does not restart a check still under way.
    if (const auto& running = m_sourceCheck.key(); !running || running->ids != ids) {
        m_sourcePreparationError.set(std::nullopt);
        m_sourcesPending = true;
        // The check gets a snapshot that later edits cannot reach, so the background job never
        // reads the editor itself.
        m_sourceCheck.setKey({std::move(ids), std::make_shared<const Composition>(editor().composition)});
    }
    if (DestinationKey key = destinationKey(); !m_destinationRunKey || *m_destinationRunKey != key)
        startDestinationCheck(std::move(key));
}

void MergeReviewModel::startDestinationCheck(DestinationKey key) {
    // The number tells apart two runs for the same key, for example when forceAsk is switched on
    // and off again before the first answer arrives.
    const std::uint64_t run = ++m_destinationRun;
    m_destinationRunKey = key;
    m_destinationPending = true;
    m_destinationError.set(std::nullopt);
    if (!m_services.compositionDestination) return;
    QPointer<MergeReviewModel> self(this);
    m_services.compositionDestination(
        editor().composition, [self, run, key](OutputDestinationResult<CompositionDestination> result) {
            if (self) self->applyDestination(run, key, std::move(result));
        });
}

void MergeReviewModel::applyDestination(std::uint64_t run, const DestinationKey& key,
                                        OutputDestinationResult<CompositionDestination> result) {
    // The answer must come from the latest run, while the review is shown, and fit the plan as it
    // stands now.
    if (run != m_destinationRun || !m_appeared || destinationKey() != key) return;
    m_destinationPending = false;
    auto* destination = std::get_if<CompositionDestination>(&result);
    std::optional<CompositionDestination> decided = destination ? std::optional(std::move(*destination)) : std::nullopt;
    // An unchanged destination leaves the editor and the cached values alone. A failed check
    // yields none here, so a destination decided earlier is removed and destinationSet no longer
    // holds.
    if (decided != editor().composition.destination) {
        invalidate();
        m_editor.editInPlace([&](MediaCompositionEditor& e) { e.composition.destination = std::move(decided); });
    }
    // The same words whatever went wrong: the service's own text names
    // stores and rules the user never sees.
    if (!destination) m_destinationError.set(std::string(kDestinationUnavailable));
    // Set after a failure too: the check for this key is over, and the error says how it ended.
    m_preparedDestinationKey.set(key);
}

void MergeReviewModel::applySources(const std::vector<Uuid>& ids, const Composition& prepared) {
    // Ids removed or added since the probe began make the result useless for this plan, so it is
    // dropped; a mere change of order passes.
    if (!m_appeared || sourceIDs() != ids) return;
    m_sourcesPending = false;
    std::map<Uuid, MergeSourceSummary> probed;
    for (const auto& source : prepared.sources)
        if (source.capabilities) probed.emplace(source.id, *source.capabilities);
    // Into the composition as it is now, which may have been edited meanwhile.
    const auto differs = [&](const Composition::Source& source) {
        const auto found = probed.find(source.id);
        return found != probed.end() && source.capabilities != found->second;
    };
    const auto& sources = editor().composition.sources;
    // Writing only real differences keeps the cached schedule and the selection previews when a
    // repeated probe finds the same capabilities.
    if (std::any_of(sources.begin(), sources.end(), differs)) {
        invalidate();
        m_editor.editInPlace([&](MediaCompositionEditor& e) {
            for (auto& source : e.composition.sources)
                if (const auto found = probed.find(source.id); found != probed.end()) source.capabilities = found->second;
        });
    }
    // Set last, so whoever reacts to it finds the capabilities already in the composition.
    m_preparedSourceIDs.set(ids);
}

void MergeReviewModel::failSources(const std::vector<Uuid>& ids, const std::exception_ptr& failure) {
    if (!m_appeared || sourceIDs() != ids) return;
    m_sourcesPending = false;
    m_sourcePreparationError.set(failureText(failure));
    // A failed check also counts as finished. sourcesPrepared then holds and noSourceError is the
    // condition that stops Merge.
    m_preparedSourceIDs.set(ids);
}

}  // namespace tovrin
