// The merge review sheet in the ui shot gallery, over a window of 900 × 600
// and fixture checks that answer at once (or never, while checking): three
// Moments of two videos while both checks run, the same once both are in,
// and a soundtrack with two images played over it. The editing parts: the
// rows in order with a selection, both sections with a tail, rows under a
// schedule error, a timed and an image row alone, and the arrangement menu;
// a header with the video note and a tail at the default and smallest sheet.
#include "command_registry.h"

#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/mergereview/merge_review_model.h"
#include "Tovrin/mergereview/mergereview_ui/merge_review_editing_views.h"
#include "Tovrin/mergereview/mergereview_ui/merge_review_sheet.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QCoreApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <QElapsedTimer>

#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace tovrin;

namespace {

namespace shots {

using Input = MediaComposition::Input;

// Lies above kFolder, so every fixture source is inside the home handed to the model.
constexpr const char* kHome = "/home/editor";
constexpr const char* kFolder = "/home/editor/Movies/Harbour";

// Plain joining with one slash, so the name must be relative: "Cover.png" gives
// /home/editor/Movies/Harbour/Cover.png. The file need not exist, since probedByKind never opens
// it.
std::string inFolder(const char* name) { return std::string(kFolder) + "/" + name; }

// Every source probed by its kind, without reading a file.
MediaComposition probedByKind(const MediaComposition& composition, std::stop_token) {
    // The argument is const, so the summaries are filled in on a copy that keeps the sources'
    // order and everything else about them.
    MediaComposition probed = composition;
    for (auto& source : probed.sources) {
        // The kind alone decides the summary: an image gets a picture size and no sound, audio
        // gets sound and a size of 0 x 0, and whatever remains is taken for a full HD video with
        // sound.
        if (source.kind == MediaKind::image) source.capabilities = MergeSourceSummary{true, false, {1200, 800}};
        else if (source.kind == MediaKind::audio) source.capabilities = MergeSourceSummary{false, true, {0, 0}};
        else source.capabilities = MergeSourceSummary{true, true, {1920, 1080}};
    }
    return probed;
}

// Waits until the check is cancelled.
MediaComposition neverAnswers(const MediaComposition&, std::stop_token stop) {
    // Both the mutex and the condition are local and nothing notifies them, so the stop token is
    // the only way out of the wait.
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // The predicate is constantly false, which sends a spurious wakeup back to waiting. The
    // overload taking a stop token exists only on condition_variable_any, and it returns once a
    // stop is requested. Until then the calling thread stays blocked.
    never.wait(lock, stop, [] { return false; });
    // Reached only after a stop request, so the function ends in an exception and never returns a
    // composition.
    throw CancellationError();
}

// One switch settles both checks, so a picture shows either two that answer or two that stay open.
// In the second case the destination request returns normally and its completion is simply never
// called. The launcher is kept as a pointer and has to outlive the model, which is why the callers
// make it in the fixture.
MergeReviewModel::Services services(bool answers, TaskLauncher& launcher) {
    MergeReviewModel::Services made;
    made.launcher = &launcher;
    made.home = kHome;
    made.prepareSources = answers ? probedByKind : neverAnswers;
    if (answers)
        made.compositionDestination = [](const MediaComposition& composition,
                                         OutputDestinationService::Completion<CompositionDestination> done) {
            // The answer is put together from the composition asked about, so the number and order
            // of sources match the review shown. The rule has no folder of its own, and kFolder is
            // given as the fallback.
            CompositionDestination destination;
            destination.rule = {OutputRuleMode::nextToSource, std::nullopt};
            destination.fallbackDirectory = kFolder;
            destination.isMultipleSources = composition.referencedSources().size() > 1;
            destination.sourceURLs = composition.orderedSourceURLs();
            // The completion is queued on the application object, so it runs in a later turn of
            // the event loop and not inside the request. A caller must therefore process events to
            // receive it. The destination is captured by value because the local one is gone by
            // then.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [done, destination] { done(destination); },
                                      Qt::QueuedConnection);
        };
    else
        made.compositionDestination = [](const MediaComposition&, OutputDestinationService::Completion<CompositionDestination>) {};
    return made;
}

// The first and third Moments cut different ranges from the same video, so the list has three rows
// over two files. They last 35.5, 20.25 and 15 s, 70.75 s together.
PendingMergeReview moments() {
    return PendingMergeReview({Input::timed({inFolder("Harbour walk.mp4"), {12.5, 48}}),
                               Input::timed({inFolder("Opening.mov"), {0, 20.25}}),
                               Input::timed({inFolder("Harbour walk.mp4"), {60, 75}})},
                              ClipExportOptions{}, std::nullopt, false, SupercutIntent::selectedMoments);
}

// The inputs are named first because they are used twice, once for the review and once to classify
// the intent, which moments() states outright. Moving them into the first argument could leave the
// classifier an empty list, as C++ does not fix the order in which arguments are evaluated.
PendingMergeReview soundtrack() {
    std::vector<Input> inputs = {Input::timed({inFolder("Room tone.wav"), {0, 95}}, true), Input::still(inFolder("Cover.png")),
                                 Input::still(inFolder("Back cover.png"))};
    return PendingMergeReview(inputs, ClipExportOptions{}, std::nullopt, false, classifySupercutIntent(inputs));
}

// A review whose sources are probed, with an edit applied.
MergeReviewModel& editedModel(ViewFixture& fixture, PendingMergeReview review,
                              const std::function<void(MergeReviewModel&)>& edit) {
    // The launcher and the model are made in the fixture, so the reference returned stays valid
    // after this function ends.
    auto& launcher = fixture.make<TaskLauncher>(1);
    auto& model = fixture.make<MergeReviewModel>(std::move(review), services(true, launcher), MergeReviewModel::Callbacks{});
    model.appear();
    // Only the source check is awaited, and the destination's answer may still be outstanding when
    // the edit runs; sheet() waits for both. After ten seconds the loop gives up without an error
    // and the model is used as it stands.
    QElapsedTimer clock;
    clock.start();
    while (model.isCheckingSources() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Edits come after the wait so that they act on the probed composition. An empty function is
    // skipped, which is how row() asks for an unedited review.
    if (edit) edit(model);
    return model;
}

// The default arguments stand on this declaration because C++ accepts them only once; the
// definition further down must not repeat them.
std::unique_ptr<QWidget> sheet(ViewFixture& fixture, PendingMergeReview review, bool answers,
                               const std::function<void(MergeReviewModel&)>& edit = nullptr,
                               QSize windowSize = QSize(900, 600));

// The first row of the review's list alone.
std::unique_ptr<QWidget> row(ViewFixture& fixture, PendingMergeReview review, MergeReviewModel::ListRow::Kind kind) {
    MergeReviewModel& model = editedModel(fixture, std::move(review), nullptr);
    auto made = std::make_unique<MergeEntryRowView>(MergePreviewThumbnails{});
    int index = 0;
    for (const auto& section : model.listSections()) {
        // Numbering starts again in each section. With the soundtrack's Sound and Images sections,
        // the first image is presented with index 0, although the sound is listed before it.
        index = 0;
        for (const auto& listed : section.rows) {
            if (listed.kind == kind) {
                // The first match ends the search. The model belongs to the fixture, so it is
                // still there when the returned row is drawn.
                made->show(model, model.rowPresentation(listed, index));
                return made;
            }
            // Rows of other kinds are counted too, which makes the index a position within the
            // section and not among rows of the wanted kind.
            ++index;
        }
    }
    // No row of that kind: the view is returned without show() having been called on it.
    return made;
}

std::unique_ptr<QWidget> sheet(ViewFixture& fixture, PendingMergeReview review, bool answers,
                               const std::function<void(MergeReviewModel&)>& edit, QSize windowSize) {
    auto& launcher = fixture.make<TaskLauncher>(1);
    auto& window = fixture.make<QWidget>();
    window.resize(windowSize);
    auto model = std::make_unique<MergeReviewModel>(std::move(review), services(answers, launcher),
                                                    MergeReviewModel::Callbacks{});
    // Taken before the model is moved into the sheet, which owns it from then on. The pointer is
    // good for as long as the sheet lives, and the wait and the edit below both go through it.
    MergeReviewModel* shown = model.get();
    auto made = std::make_unique<MergeReviewSheet>(std::move(model), nullptr, &window);
    // Checks that never answer would hold the loop for its full ten seconds, so the checking
    // picture skips it.
    if (answers) {
        shown->appear();
        QElapsedTimer clock;
        clock.start();
        // Events have to be processed here, not just time spent: the destination's answer arrives
        // as a queued call and would otherwise never be delivered.
        while ((shown->isCheckingSources() || shown->isCheckingDestination()) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (edit) edit(*shown);
    return made;
}

// Passing false leaves both checks open, so the sheet is pictured in its waiting state.
const ViewGalleryEntry kChecking("merge.review.checking",
                                 "The merge review of three Moments while its sources and destination are checked",
                                 QSize(860, 570),
                                 [](ViewFixture& fixture) { return sheet(fixture, moments(), false); });
const ViewGalleryEntry kPrepared("merge.review.prepared",
                                 "The merge review of three Moments once both checks are in: Merge enabled",
                                 QSize(860, 570), [](ViewFixture& fixture) { return sheet(fixture, moments(), true); });
const ViewGalleryEntry kImagesOverSound("merge.review.images-over-sound",
                                        "A soundtrack with two images over it: the Sound and Images sections",
                                        QSize(860, 570),
                                        [](ViewFixture& fixture) { return sheet(fixture, soundtrack(), true); });

const ViewGalleryEntry kRows("merge.review.rows", "The rows of three Moments, one copied, the second selected",
                             QSize(860, 570), [](ViewFixture& fixture) {
                                 return sheet(fixture, moments(), true, [](MergeReviewModel& review) {
                                     // Used only before the duplication, which changes the list.
                                     // The later selection reads the composition afresh instead of
                                     // relying on this reference.
                                     const auto& occurrences = review.editor().composition.occurrences;
                                     review.setSelection({occurrences[0].id});
                                     review.duplicateSelection();
                                     // With the copy placed right after its source, the order is
                                     // first Moment, copy, second Moment, third Moment, so index 2
                                     // is the second Moment.
                                     review.setSelection({review.editor().composition.occurrences[2].id});
                                 });
                             });
const ViewGalleryEntry kRowsOverSound("merge.review.rows.images-over-sound",
                                      "Sound and Images sections; the images end before the sound: the black tail",
                                      QSize(860, 570), [](ViewFixture& fixture) {
                                          return sheet(fixture, soundtrack(), true, [](MergeReviewModel& review) {
                                              // The ids are gathered before the command runs,
                                              // because performing it changes the composition
                                              // being looped over.
                                              std::set<Uuid> images;
                                              for (const auto& o : review.editor().composition.stillOccurrences())
                                                  images.insert(o.id);
                                              // Two images of 20 s cover 40 s of the 95 s of
                                              // sound, which leaves a tail of 55 s.
                                              review.perform({MediaComposition::Command::SetImageDuration{images, 20}});
                                          });
                                      });
// A clip with a picture over its sound that ends before it: the video
// note and the black tail in the header, at the sheet over the default
// window and at the smallest sheet.
PendingMergeReview clipUnderPicture() {
    std::vector<Input> inputs = {Input::timed({inFolder("Harbour walk.mp4"), {0, 10}}, true), Input::still(inFolder("Cover.png"))};
    return PendingMergeReview(inputs, ClipExportOptions{}, std::nullopt, false, classifySupercutIntent(inputs));
}
void shortPicture(MergeReviewModel& review) {
    // The behavior is set explicitly and first, so the duration below applies to a picture laid
    // over the clip's sound and not to one played after it.
    review.perform({MediaComposition::Command::SetBehavior{MediaComposition::Behavior::imagesOverSound}});
    std::set<Uuid> images;
    for (const auto& o : review.editor().composition.stillOccurrences()) images.insert(o.id);
    // The clip runs for 10 s and the picture for 4, which gives the 6 s tail named in the gallery
    // text.
    review.perform({MediaComposition::Command::SetImageDuration{images, 4}});
}
const ViewGalleryEntry kTailDefault("merge.review.tail", "A picture over a clip's sound ending 6 s early: the note and "
                                    "the black tail, the sheet over the default window (980 x 770)",
                                    QSize(980, 770), [](ViewFixture& fixture) {
                                        return sheet(fixture, clipUnderPicture(), true, shortPicture, QSize(1280, 800));
                                    });
// The window of 500 x 300 is smaller than the picture of 640 x 340, so the sheet is at its minimum
// size and not fitted to the window.
const ViewGalleryEntry kTailSmallest("merge.review.tail.smallest",
                                     "The same at the smallest sheet (640 x 340): the header scrolls beside its bar",
                                     QSize(640, 340), [](ViewFixture& fixture) {
                                         return sheet(fixture, clipUnderPicture(), true, shortPicture, QSize(500, 300));
                                     });
// The first input starts and ends at 4 s and so has no length, which is what defeats the schedule.
// The second, 0 to 9 s, is sound, yet its row shows the same text because the schedule covers the
// composition as a whole.
const ViewGalleryEntry kRowsScheduleError("merge.review.rows.schedule-error",
                                          "Rows whose composition cannot be scheduled: every treatment reads "
                                          "\"Review output choice\"",
                                          QSize(860, 570), [](ViewFixture& fixture) {
                                              return sheet(fixture,
                                                           PendingMergeReview({Input::timed({inFolder("Opening.mov"), {4, 4}}),
                                                                               Input::timed({inFolder("Harbour walk.mp4"), {0, 9}})},
                                                                              ClipExportOptions{}, std::nullopt, false,
                                                                              SupercutIntent::selectedMoments),
                                                           true);
                                          });
// Shows the first Moment, 12.5 to 48 s of the harbour video.
const ViewGalleryEntry kTimedRow("merge.review.row.timed", "One timed row: number, tile, title, kind, range, treatment, "
                                 "duration and remove", QSize(640, 72), [](ViewFixture& fixture) {
                                     return row(fixture, moments(), MergeReviewModel::ListRow::Kind::timed);
                                 });
const ViewGalleryEntry kImageRow("merge.review.row.image", "One image row over a soundtrack with its display duration",
                                 QSize(640, 72), [](ViewFixture& fixture) {
                                     return row(fixture, soundtrack(), MergeReviewModel::ListRow::Kind::image);
                                 });
// The selection is made before the view is refreshed, so the menu is built for a review with one
// image selected. at(0) throws should the soundtrack ever lose its images.
const ViewGalleryEntry kArrangementMenu(
    "merge.review.arrangement-menu", "The arrangement rows over their menu: reset, even distribution and the sort keys",
    QSize(640, 260), [](ViewFixture& fixture) {
        MergeReviewModel& model = editedModel(fixture, soundtrack(), [](MergeReviewModel& review) {
            review.setSelection({review.editor().composition.stillOccurrences().at(0).id});
        });
        auto made = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(made.get());
        auto* arrangement = new MergeArrangementView;
        // rebuildMenu() is given no model, so the view must have been refreshed from one
        // beforehand. The menu pointer is fetched only after the rebuild.
        arrangement->refresh(model);
        arrangement->rebuildMenu();
        column->addWidget(arrangement);
        // The menu drawn in place, as it opens under its button.
        QMenu* menu = arrangement->arrangementMenu();
        // Qt::Widget replaces the menu's popup window flag. As an ordinary child it is laid out in
        // the column and drawn into the picture, where a popup would be a window of its own.
        menu->setParent(made.get(), Qt::Widget);
        column->addWidget(menu, 0, Qt::AlignLeft);
        // Takes up the spare height, keeping the arrangement rows and the menu together at the
        // top.
        column->addStretch(1);
        return made;
    });

}  // namespace shots

}  // namespace
