// The merge review sheet in the ui shot gallery, over a window of 900 × 600
// and fixture checks that answer at once (or never, while checking): three
// Moments of two videos while both checks run, the same once both are in,
// and a soundtrack with two images played over it.
#include "command_registry.h"

#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/mergereview/merge_review_model.h"
#include "Tovrin/mergereview/mergereview_ui/merge_review_sheet.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace tovrin;

namespace {

namespace shots {

using Input = MediaComposition::Input;

constexpr const char* kHome = "/home/editor";
constexpr const char* kFolder = "/home/editor/Movies/Harbour";

std::string inFolder(const char* name) { return std::string(kFolder) + "/" + name; }

// Every source probed by its kind, without reading a file.
MediaComposition probedByKind(const MediaComposition& composition, std::stop_token) {
    MediaComposition probed = composition;
    for (auto& source : probed.sources) {
        if (source.kind == MediaKind::image) source.capabilities = MergeSourceSummary{true, false, {1200, 800}};
        else if (source.kind == MediaKind::audio) source.capabilities = MergeSourceSummary{false, true, {0, 0}};
        else source.capabilities = MergeSourceSummary{true, true, {1920, 1080}};
    }
    return probed;
}

// Waits until the check is cancelled.
MediaComposition neverAnswers(const MediaComposition&, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
    throw CancellationError();
}

MergeReviewModel::Services services(bool answers, TaskLauncher& launcher) {
    MergeReviewModel::Services made;
    made.launcher = &launcher;
    made.home = kHome;
    made.prepareSources = answers ? probedByKind : neverAnswers;
    if (answers)
        made.compositionDestination = [](const MediaComposition& composition,
                                         OutputDestinationService::Completion<CompositionDestination> done) {
            CompositionDestination destination;
            destination.rule = {OutputRuleMode::nextToSource, std::nullopt};
            destination.fallbackDirectory = kFolder;
            destination.isMultipleSources = composition.referencedSources().size() > 1;
            destination.sourceURLs = composition.orderedSourceURLs();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [done, destination] { done(destination); },
                                      Qt::QueuedConnection);
        };
    else
        made.compositionDestination = [](const MediaComposition&, OutputDestinationService::Completion<CompositionDestination>) {};
    return made;
}

PendingMergeReview moments() {
    return PendingMergeReview({Input::timed({inFolder("Harbour walk.mp4"), {12.5, 48}}),
                               Input::timed({inFolder("Opening.mov"), {0, 20.25}}),
                               Input::timed({inFolder("Harbour walk.mp4"), {60, 75}})},
                              ClipExportOptions{}, std::nullopt, false, SupercutIntent::selectedMoments);
}

PendingMergeReview soundtrack() {
    std::vector<Input> inputs = {Input::timed({inFolder("Room tone.wav"), {0, 95}}, true), Input::still(inFolder("Cover.png")),
                                 Input::still(inFolder("Back cover.png"))};
    return PendingMergeReview(inputs, ClipExportOptions{}, std::nullopt, false, classifySupercutIntent(inputs));
}

std::unique_ptr<QWidget> sheet(ViewFixture& fixture, PendingMergeReview review, bool answers) {
    auto& launcher = fixture.make<TaskLauncher>(1);
    auto& window = fixture.make<QWidget>();
    window.resize(900, 600);
    auto model = std::make_unique<MergeReviewModel>(std::move(review), services(answers, launcher),
                                                    MergeReviewModel::Callbacks{});
    MergeReviewModel* shown = model.get();
    auto made = std::make_unique<MergeReviewSheet>(std::move(model), nullptr, &window);
    if (answers) {
        shown->appear();
        QElapsedTimer clock;
        clock.start();
        while ((shown->isCheckingSources() || shown->isCheckingDestination()) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return made;
}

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

}  // namespace shots

}  // namespace
