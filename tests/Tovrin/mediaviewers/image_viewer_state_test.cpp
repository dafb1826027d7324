// The image viewer model over real pictures and real rotation stores: what
// is decoded whole or bounded, the facts of a decode, failures, stale
// results, upright guesses, and the zoom, fit and rotation rules.
#include "Tovrin/mediaviewers/image_viewer_state.h"

#include "tests/Tovrin/mediaviewers/image_fixtures.h"
#include "tests/support/event_wait.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_gate.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QSettings>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace tovrin {
namespace {

using Decoded = ImageViewerState::DecodedImage;

// Fixed answers, counted.
class FakeEstimator final : public ImageUprightEstimating {
public:
    // heldUntilStopped: a pass that notices its stop late, as Tesseract does
    // between words.
    enum class Answer { degrees, undecided, noPicture, fails, heldUntilStopped };

    // Counted before the answer is chosen, so passes that throw count too. The method is const,
    // hence the mutable counters.
    std::optional<UprightEstimator::Estimate> estimate(const std::filesystem::path&, std::stop_token stop) const override {
        ++calls;
        switch (answer) {
        case Answer::heldUntilStopped: {
            std::mutex lock;
            std::condition_variable_any stopped;
            std::unique_lock held(lock);
            // Nobody notifies this condition and its predicate stays false, so the wait ends only
            // when a stop is requested. The mutex can be local because no other thread takes part.
            stopped.wait(held, stop, [] { return false; });
            // Keeps the pass alive well after the stop. A model that did not wait for its decode
            // would be gone before finished is set.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            finished = true;
            throw CancellationError();
        }
        case Answer::fails: throw std::runtime_error("the observers failed");
        case Answer::noPicture: return std::nullopt;
        // An estimate that was made and found no turn, unlike noPicture, which gives no estimate
        // at all. The model stores -1 after either.
        case Answer::undecided: return UprightEstimator::Estimate{std::nullopt, {{0, 0}, {90, 0}, {180, 0}, {270, 0}}};
        case Answer::degrees: break;
        }
        return UprightEstimator::Estimate{degrees, {{0, 0}, {90, 1}, {180, 0}, {270, 0}}};
    }

    // Plain fields that the decode's thread reads without a lock, so change them only while no
    // load is running. The counters below are atomic because tests poll them during a decode.
    Answer answer = Answer::degrees;
    std::int64_t degrees = 90;
    mutable std::atomic<int> calls{0};
    mutable std::atomic<bool> finished{false};  // a held pass has returned
};

// The kind alone decides how the model treats the item: the same path given as a video clears the
// viewer.
FileItem imageItem(const std::filesystem::path& path, MediaKind kind = MediaKind::image) {
    return FileItem::placeholder(path, path.filename().string(), false, kind, false, std::nullopt);
}

// Everything a model depends on lives here and outlasts it. Tests keep their models as locals,
// which are destroyed before the fixture, so the callbacks that capture this stay valid. Two
// models made in one test share stores and zoom memory, which lets the second stand for a later
// launch.
class ImageViewerStateTest : public ::testing::Test {
protected:
    ImageViewerStateTest()
        : defaults(std::make_shared<QSettings>(QString::fromStdString((folder / "Tovrin.conf").string()),
                                               QSettings::IniFormat)),
          volumes(test::volumeAt(folder.path(), true)),
          manual(std::make_shared<ImageRotationStore>(defaults, ImageRotationStore::kManualRotationsKey, volumes)),
          guesses(std::make_shared<ImageRotationStore>(defaults, ImageRotationStore::kUprightGuessesKey, volumes)),
          memory(std::make_shared<VisualViewerPresentationMemory>()),
          estimator(std::make_shared<FakeEstimator>()) {}

    // With no decode given the model uses its own, so the test runs on real pictures. Reported
    // failures collect in reports, where a test can count them.
    std::unique_ptr<ImageViewerState> model(ImageViewerState::Decode decode = {}) {
        ImageViewerState::Services services;
        services.estimator = estimator;
        services.decode = std::move(decode);
        services.reportFailure = [this](const TovrinFailure& failure) { reports.push_back(failure); };
        return std::make_unique<ImageViewerState>(memory, manual, guesses, std::move(services));
    }

    // The real decode, held at a closed gate of the file's name and counted.
    ImageViewerState::Decode gatedDecode() {
        return [this](const std::filesystem::path& file, std::int64_t budget,
                      const std::shared_ptr<ImageRotationStore>& store, std::stop_token stop) {
            // Runs on the decode's thread and reads the map without a lock, so a test may add a
            // gate only while no decode is running. Files without a gate pass straight through.
            if (const auto gate = gates.find(file.filename().string()); gate != gates.end()) gate->second->pass();
            auto decoded = ImageViewerState::decodeImage(file, budget, store, *estimator, stop);
            // Counted once the decode has returned, even if its load was given up by then. Tests
            // wait for this number to know that a late result exists before they check that it was
            // ignored.
            ++decodesFinished;
            return decoded;
        };
    }

    // Holds the decodes of that file name until opened.
    test::TestGate& closedGate(const std::string& name) {
        auto& gate = gates[name];
        // Replaces an earlier gate of the same name. The returned reference holds until that name
        // is closed again; gates added for other names do not disturb it.
        gate = std::make_shared<test::TestGate>();
        gate->close();
        return *gate;
    }

    // A decode that gives a tiny bitmap with the file's size said to be `size`.
    ImageViewerState::Decode sizedDecode(PixelSize size) {
        // Zoom and fit work from the stated size, so a 4 × 4 bitmap can stand for a picture of
        // 100000 × 100000. The guess store is not touched, so such pictures appear unturned.
        return [size](const std::filesystem::path&, std::int64_t, const std::shared_ptr<ImageRotationStore>&,
                      std::stop_token) {
            Decoded decoded;
            decoded.image = std::make_shared<const QImage>(test::flatPicture(4, 4));
            decoded.pixelSize = size;
            return std::optional<Decoded>(std::move(decoded));
        };
    }

    std::filesystem::path jpeg(const std::string& name, int width = 64, int height = 48) {
        return test::writePicture(folder / name, test::gradientPicture(width, height), "jpg");
    }

    // Results are posted to this thread, so it has to run events while it waits; a plain sleep
    // would never see them arrive. The condition is tested first, so one that already holds
    // returns at once.
    static bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + test::eventWait();
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            test::awaitEvents();
        }
        return true;
    }
    // Says only that loading has ended. A failed load passes as well, so tests go on to check the
    // file shown or the error message.
    static bool shown(ImageViewerState& state) {
        return waitFor([&] { return !state.isLoading(); });
    }
    // Lets whatever a finished decode posted reach the model.
    static void settle() {
        // That something does not arrive cannot be waited for, so a fixed number of event rounds
        // gives a wrong result its chance to show up.
        for (int i = 0; i < 20; ++i) test::awaitEvents();
    }

    // The order matters: the folder gives the settings and the volume facts their paths, and both
    // stores are built from those two.
    test::TempFolder folder;
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<InjectedVolumeFacts> volumes;
    std::shared_ptr<ImageRotationStore> manual;
    std::shared_ptr<ImageRotationStore> guesses;
    std::shared_ptr<VisualViewerPresentationMemory> memory;
    std::shared_ptr<FakeEstimator> estimator;
    std::vector<TovrinFailure> reports;
    std::map<std::string, std::shared_ptr<test::TestGate>> gates;
    std::atomic<int> decodesFinished{0};
};

// ---- Decoding

TEST_F(ImageViewerStateTest, DecodesWholeWithinTheBudgetAndBoundedBeyondIt) {
    const auto plain = jpeg("plain.jpg", 6000, 1000);
    const auto turned = jpeg("turned.jpg", 6000, 1000);
    // Orientation 6 asks for a quarter turn at display. The stored pixels stay 6000 wide, while
    // the decode has to report 1000 × 6000.
    test::writeExif(turned, 6, std::nullopt);
    const auto noSize = test::writeMng(folder / "nosize.mng", 6000, 1000);
    QImage transparent(6000, 1000, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const auto clear = test::writePicture(folder / "clear.png", transparent, "png");
    // 6000 × 1000 is exactly 6,000,000 pixels, so a budget of that much still decodes whole and
    // one less does not. Bounded means a long side of 5120, and 1000 × 5120 / 6000 = 853.3 gives
    // the 853. Where the header has no size, the bounded bitmap is the only size known and is
    // reported as the picture's own.
    const struct {
        const char* name;
        std::filesystem::path file;
        std::int64_t budget;
        QSize bitmap;
        PixelSize pixelSize;
    } cases[] = {
        {"upright, exactly the budget: whole", plain, 6'000'000, {6000, 1000}, {6000, 1000}},
        {"upright, one pixel over: 5120 long", plain, 5'999'999, {5120, 853}, {6000, 1000}},
        {"orientation 6 within: whole and upright", turned, 6'000'000, {1000, 6000}, {1000, 6000}},
        {"orientation 6 over: bounded and upright", turned, 1, {853, 5120}, {1000, 6000}},
        {"no size in the header counts as over", noSize, ImageViewerState::kPixelBudget, {5120, 853}, {5120, 853}},
        {"transparent PNG over: bounded with its alpha", clear, 1, {5120, 853}, {6000, 1000}},
    };
    for (const auto& c : cases) {
        const auto decoded = ImageViewerState::decodeImage(c.file, c.budget, nullptr, *estimator, {});
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->image->size(), c.bitmap) << c.name;
        EXPECT_EQ(decoded->pixelSize, c.pixelSize) << c.name;
        if (c.file == clear) {
            EXPECT_TRUE(decoded->image->hasAlphaChannel());
        }
    }
    EXPECT_EQ(estimator->calls, 0) << "no guess store, no estimate";
}

TEST_F(ImageViewerStateTest, HugePicturesOpenBoundedWhileTheirRealSizeIsKept) {
    // 81 million pixels, beyond the normal budget. Bitmap and reported size must then differ,
    // because zoom and fit go by the real size.
    const auto hugeJpeg = test::writePicture(folder / "huge.jpg", test::flatPicture(9000, 9000), "jpg", 50);
    const auto hugePng = test::writePicture(folder / "huge.png", test::flatPicture(9000, 9000), "png", 90);
    for (const auto& file : {hugeJpeg, hugePng}) {
        const auto decoded = ImageViewerState::decodeImage(file, ImageViewerState::kPixelBudget, nullptr, *estimator, {});
        ASSERT_TRUE(decoded) << file;
        EXPECT_EQ(decoded->image->size(), QSize(5120, 5120)) << file;
        EXPECT_EQ(decoded->pixelSize, (PixelSize{9000, 9000})) << file;
        // The flat picture is reported as grey and the gradient further down as RGB, so the name
        // follows the picture.
        EXPECT_EQ(decoded->colorSpaceName, "Gray") << file;
    }
    // 35 MP at 4 bytes a pixel is more than Qt lets a reader allocate by default.
    const int qtDefault = QImageReader::allocationLimit();
    // 7000 × 5000 × 4 bytes come to 133 MB. Should Qt's own limit ever reach that, the decode
    // below would pass without raising it and prove nothing, so the test stops here.
    ASSERT_LT(qtDefault, 7000 * 5000 * 4 / (1024 * 1024));
    const auto large = test::writePicture(folder / "large.jpg", test::gradientPicture(7000, 5000), "jpg");
    const auto decoded = ImageViewerState::decodeImage(large, ImageViewerState::kPixelBudget, nullptr, *estimator, {});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image->size(), QSize(7000, 5000)) << "within the budget: whole";
    EXPECT_EQ(decoded->colorSpaceName, "RGB");
    // The limit is one setting for the whole process, so leaving it raised would change every
    // other reader.
    EXPECT_EQ(QImageReader::allocationLimit(), qtDefault) << "raised for that decode only";
}

TEST_F(ImageViewerStateTest, ADecodeDescribesTheFile) {
    const auto photo = jpeg("photo.jpg");
    test::writeExif(photo, std::nullopt, "2024:05:17 09:41:03");
    const auto png = test::writePicture(folder / "shot.png", test::gradientPicture(64, 48), "png");
    test::writeExif(png, std::nullopt, "2023:01:02 03:04:05");
    const auto tiff = test::writePicture(folder / "scan.tif", test::gradientPicture(64, 48), "tiff");
    test::writeExif(tiff, std::nullopt, "2022:12:31 23:59:59");
    const auto webp = test::writePicture(folder / "web.webp", test::gradientPicture(64, 48), "webp");
    test::writeExif(webp, std::nullopt, "2021:06:07 08:09:10");
    const auto undated = test::writePicture(folder / "grey.png", test::flatPicture(64, 48), "png");
    // The capture date is expected as the very text written to the file, without conversion, and a
    // picture without one gives no value and not an empty text.
    const struct {
        std::filesystem::path file;
        std::optional<std::string> captureDate;
        std::string container;
    } cases[] = {
        {photo, "2024:05:17 09:41:03", "public.jpeg"},
        {png, "2023:01:02 03:04:05", "public.png"},
        {tiff, "2022:12:31 23:59:59", "public.tiff"},
        {webp, "2021:06:07 08:09:10", "org.webmproject.webp"},
        {undated, std::nullopt, "public.png"},
    };
    for (const auto& c : cases) {
        const auto decoded = ImageViewerState::decodeImage(c.file, ImageViewerState::kPixelBudget, nullptr, *estimator, {});
        ASSERT_TRUE(decoded) << c.file;
        EXPECT_EQ(decoded->captureDate, c.captureDate) << c.file;
        EXPECT_EQ(decoded->typeFacts.broadKind, MediaKind::image);
        EXPECT_EQ(decoded->typeFacts.revision, std::nullopt);
        ASSERT_TRUE(decoded->typeFacts.detectedContainer) << c.file;
        EXPECT_EQ(decoded->typeFacts.detectedContainer->typeIdentifier, c.container) << c.file;
        EXPECT_TRUE(decoded->colorSpaceName) << c.file;
    }
}

TEST_F(ImageViewerStateTest, WhatCannotBeDecodedGivesNothing) {
    const auto whole = test::writePicture(folder / "whole.png", test::gradientPicture(600, 400), "png");
    std::ofstream(folder / "notes.jpg") << "not a picture";
    std::filesystem::create_directory(folder / "folder.png");
    // A guess store is passed here, unlike in the decoding tests above, so the zero calls below
    // show that no estimate is made for a file that failed to decode.
    for (const auto& file : {test::truncatedCopy(whole, folder / "cut.png", 200), folder / "notes.jpg",
                             folder / "folder.png", folder / "missing.jpg"})
        EXPECT_FALSE(ImageViewerState::decodeImage(file, ImageViewerState::kPixelBudget, guesses, *estimator, {})) << file;
    EXPECT_EQ(estimator->calls, 0);
}

// ---- Loading, failure and stale results

TEST_F(ImageViewerStateTest, AShownFileCarriesItsFactsAndTheRememberedZoom) {
    const auto a = jpeg("a.jpg", 400, 300);
    auto state = model();
    std::vector<PropertyId> changes;
    QObject::connect(state.get(), &ObservableObject::changed, [&](PropertyId id) { changes.push_back(id); });
    // The fake guess turns 400 × 300 into 300 × 400, so the fit is the smaller of 150 / 300 and
    // 400 / 400, which is 0.5. Fitted unturned it would be 150 / 400 = 0.375.
    state->updateViewport(150, 400);
    state->load(imageItem(a));
    // Holds at once, because the result can reach the model only when this thread runs events.
    EXPECT_TRUE(state->isLoading());
    EXPECT_EQ(state->loadingURL(), a);
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(state->loadedURL(), a);
    EXPECT_EQ(state->pixelSize(), (PixelSize{400, 300}));
    EXPECT_EQ(state->rotationDegrees(), 90) << "the fake estimate";
    EXPECT_EQ(state->displayedPixelSize(), (PixelSize{300, 400}));
    EXPECT_EQ(state->fitScale(), 0.5) << "the viewport given before the decode, turned picture";
    EXPECT_EQ(state->zoomScale(), 0.5);
    EXPECT_EQ(state->loadingURL(), std::nullopt);
    // One load announces the picture once, although size, rotation and zoom change along with it.
    EXPECT_EQ(std::count(changes.begin(), changes.end(), ImageViewerProperty::image), 1);

    state->zoomIn();
    // One step in multiplies by 1.25: 0.5 becomes 0.625. The new scale goes to the shared memory
    // as a custom zoom.
    EXPECT_EQ(memory->zoomIntent(), VisualViewerZoomIntent::custom(0.625));
    state->load(imageItem(a));
    EXPECT_FALSE(state->isLoading()) << "the file shown is not decoded again";
    EXPECT_EQ(state->zoomScale(), 0.625);
    EXPECT_EQ(state->rotationDegrees(), 90);

    // Set behind the model's back. The turned b.jpg also fits at 0.5, so its upper bound is 8 and
    // the remembered 100 is cut to that.
    memory->rememberCustomZoom(100);
    const auto b = jpeg("b.jpg", 400, 300);
    state->load(imageItem(b));
    ASSERT_TRUE(shown(*state));
    EXPECT_FALSE(state->isZoomedToFit());
    EXPECT_EQ(state->zoomScale(), 8) << "a remembered scale is held to this picture's bounds";
    memory->rememberActualSize();
    // No decode follows for the file already shown, but the remembered zoom is read again, so
    // actual size takes effect at once.
    state->load(imageItem(b));
    EXPECT_EQ(state->zoomScale(), 1);
    EXPECT_EQ(memory->zoomIntent(), VisualViewerZoomIntent::actualSize()) << "reading never writes";
}

TEST_F(ImageViewerStateTest, ADecodeFailureClearsTheViewerAndIsReportedOnce) {
    const auto good = jpeg("good.jpg", 400, 300);
    const auto whole = test::writePicture(folder / "whole.png", test::gradientPicture(600, 400), "png");
    const auto cut = test::truncatedCopy(whole, folder / "cut.png", 300);
    auto state = model();
    state->load(imageItem(good));
    ASSERT_TRUE(shown(*state));
    // Zoom and immersive mode are moved off their defaults first, or the checks after the failure
    // would hold without any clearing.
    state->zoomIn();
    state->setImmersive(true);

    state->load(imageItem(cut));
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(state->image(), nullptr);
    EXPECT_EQ(state->loadedURL(), std::nullopt);
    EXPECT_EQ(state->pixelSize(), std::nullopt);
    EXPECT_EQ(state->rotationDegrees(), 0);
    EXPECT_EQ(state->zoomScale(), 1);
    EXPECT_TRUE(state->isZoomedToFit());
    EXPECT_FALSE(state->isImmersive());
    // The code is added to the message shown in the viewer; the reported presentation below
    // carries the bare sentence.
    EXPECT_EQ(state->errorMessage(), "The image could not be decoded.\n\nCode: TVR-MED-0002");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, TovrinErrorCode::imageDecodeFailed);
    EXPECT_EQ(reports[0].operation, TovrinOperationID::imageDecode);
    EXPECT_EQ(reports[0].presentation, (TovrinFailurePresentation{"Image Unavailable", "The image could not be decoded.", std::nullopt}));
    EXPECT_EQ(reports[0].severity, TovrinFailureSeverity::warning);
    EXPECT_EQ(reports[0].settlement, TovrinFailureSettlement::unsupported);
    EXPECT_EQ(reports[0].recovery, std::nullopt);
    EXPECT_TRUE(reports[0].diagnosticContext.isEmpty());

    // The failure cleared the loaded file, so good.jpg counts as not shown and is decoded again.
    state->load(imageItem(good));
    EXPECT_EQ(state->errorMessage(), std::nullopt) << "the next load clears the message";
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ImageViewerStateTest, OnlyTheLatestLoadIsShown) {
    const auto a = jpeg("a.jpg", 40, 30);
    const auto b = jpeg("b.jpg", 80, 60);
    auto& gate = closedGate("a.jpg");
    auto state = model(gatedDecode());
    state->load(imageItem(a));
    // Makes sure that a's decode has really started before b replaces it. Otherwise it might be
    // given up before it ran, and no late result would exist to test.
    ASSERT_TRUE(gate.waitForArrivals(1));
    state->load(imageItem(b));
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(state->loadedURL(), b);
    gate.open();
    // Two finished decodes, b's and then a's. Only from here on can a's stale result be on its
    // way.
    ASSERT_TRUE(waitFor([&] { return decodesFinished == 2; }));
    settle();
    EXPECT_EQ(state->loadedURL(), b) << "A finished last and is never shown";
    EXPECT_EQ(state->pixelSize(), (PixelSize{80, 60}));
}

TEST_F(ImageViewerStateTest, ReturningToTheShownFileGivesUpTheOtherDecode) {
    const auto a = jpeg("a.jpg", 40, 30);
    const auto b = jpeg("b.jpg", 80, 60);
    auto& gate = closedGate("b.jpg");
    auto state = model(gatedDecode());
    state->load(imageItem(a));
    ASSERT_TRUE(shown(*state));
    state->load(imageItem(b));
    ASSERT_TRUE(gate.waitForArrivals(1));
    const auto generation = state->loadGeneration();
    state->load(imageItem(a));
    EXPECT_FALSE(state->isLoading());
    EXPECT_EQ(state->loadingURL(), std::nullopt);
    // Going back to the shown file starts no decode but still moves the generation on, which marks
    // b's running decode as out of date.
    EXPECT_EQ(state->loadGeneration(), generation + 1);
    gate.open();
    ASSERT_TRUE(waitFor([&] { return decodesFinished == 2; }));
    settle();
    EXPECT_EQ(state->loadedURL(), a) << "B's late result does not replace A";

    // b's gate is open by now, so this decode runs through. The abandoned one must not count as
    // still loading, or this call would do nothing.
    state->load(imageItem(b));
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(state->loadedURL(), b) << "B loads afresh when asked again";
}

TEST_F(ImageViewerStateTest, ClearingOrTheSameFileAgainDuringADecode) {
    const auto a = jpeg("a.jpg");
    auto& gate = closedGate("a.jpg");
    auto state = model(gatedDecode());
    state->load(imageItem(a));
    ASSERT_TRUE(gate.waitForArrivals(1));
    state->load(imageItem(a));
    EXPECT_EQ(state->loadGeneration(), 1) << "the file already loading goes on";

    // The file does not exist on disk and does not need to, since the item's kind is enough to
    // clear the viewer.
    state->load(imageItem(folder / "clip.mov", MediaKind::video));
    EXPECT_FALSE(state->isLoading());
    EXPECT_EQ(state->loadingURL(), std::nullopt);
    gate.open();
    ASSERT_TRUE(waitFor([&] { return decodesFinished == 1; }));
    settle();
    EXPECT_EQ(state->image(), nullptr) << "a result after the viewer was cleared is dropped";
    // A decode that was given up is not a failure and is not reported.
    EXPECT_TRUE(reports.empty());
}

// ---- Upright guesses

TEST_F(ImageViewerStateTest, AnUprightFileIsEstimatedOnceAndItsGuessRemembered) {
    const auto a = jpeg("a.jpg");
    {
        // The braces destroy this model before the next one is made, so only the stores can carry
        // the guess over.
        auto state = model();
        state->load(imageItem(a));
        ASSERT_TRUE(shown(*state));
        EXPECT_EQ(state->rotationDegrees(), 90);
    }
    EXPECT_EQ(guesses->rotation(a), 90);
    EXPECT_EQ(manual->rotation(a), std::nullopt) << "a guess is no manual rotation";
    auto next = model();
    next->load(imageItem(a));
    ASSERT_TRUE(shown(*next));
    EXPECT_EQ(next->rotationDegrees(), 90);
    EXPECT_EQ(estimator->calls, 1) << "the stored guess is used at the next launch";

    const auto undecided = jpeg("undecided.jpg");
    estimator->answer = FakeEstimator::Answer::undecided;
    next->load(imageItem(undecided));
    ASSERT_TRUE(shown(*next));
    EXPECT_EQ(next->rotationDegrees(), 0);
    // -1 records that an estimate was made. It shows as rotation 0, whereas a file without an
    // entry would be estimated at its next load.
    EXPECT_EQ(guesses->rotation(undecided), -1) << "estimated, no turn found";
    // Needed because loading the file already shown does not decode it again, and the stored guess
    // would go unread.
    next->unload();
    next->load(imageItem(undecided));
    ASSERT_TRUE(shown(*next));
    EXPECT_EQ(next->rotationDegrees(), 0);
    EXPECT_EQ(estimator->calls, 2) << "a stored -1 is not estimated again";
}

// The estimate runs Tesseract, whose static caches the exit handlers free:
// a model released at quit must not leave it running.
TEST_F(ImageViewerStateTest, AModelReleasedDuringAnEstimateWaitsForIt) {
    estimator->answer = FakeEstimator::Answer::heldUntilStopped;
    const auto file = jpeg("a.jpg");
    auto state = model();
    state->load(imageItem(file));
    // The model must be released in the middle of the estimate. Released earlier, the decode could
    // stop before reaching it and finished would stay false.
    ASSERT_TRUE(waitFor([&] { return estimator->calls == 1; }));
    // The destructor has to request the stop and then block until the pass returns. The fake
    // lingers 200 ms after the stop, so finished is true here only if it did wait.
    state.reset();
    EXPECT_TRUE(estimator->finished) << "the estimate outlived its model";
    EXPECT_FALSE(guesses->rotation(file)) << "a cancelled estimate stores no guess";
}

TEST_F(ImageViewerStateTest, AManualRotationOverridesTheGuess) {
    const auto a = jpeg("a.jpg");
    auto state = model();
    state->load(imageItem(a));
    ASSERT_TRUE(shown(*state));
    ASSERT_EQ(state->rotationDegrees(), 90);
    state->rotate(90, 100, 100);
    // The turn took 90 to 180. The reset stores an explicit 0 and does not remove the entry;
    // without an entry the next load would fall back to the guess of 90.
    state->resetRotation(100, 100);
    EXPECT_EQ(manual->rotation(a), 0);
    state->unload();
    state->load(imageItem(a));
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(state->rotationDegrees(), 0) << "reset to 0 by hand beats the guess of 90";
    EXPECT_EQ(guesses->rotation(a), 90);
}

// Turns pressed while the next file decodes are that file's: they land on
// its guessed (90) or stored rotation, never on the picture it replaces.
TEST_F(ImageViewerStateTest, TurnsDuringADecodeApplyToTheFileOnItsWay) {
    // The values double as the degrees handed to rotate(); reset has its own branch.
    enum Op { left = -90, right = 90, reset = 0 };
    struct Case {
        const char* name;
        std::optional<std::int64_t> storedBefore;  // the incoming file's manual rotation
        std::vector<Op> ops;
        std::int64_t landed;
    };
    // Without a stored rotation the turns start from the guess of 90. Two left turns give 90 - 180
    // = -90, kept as 270. A reset drops the guess and the turns before it, so right, reset, left
    // is 0 - 90, again 270. Four right turns give 450, which is 90.
    const Case cases[] = {
        {"one turn on the guess", std::nullopt, {right}, 180},
        {"back past 0", std::nullopt, {left, left}, 270},
        {"reset overrides the guess", std::nullopt, {reset}, 0},
        {"reset then a turn", std::nullopt, {right, reset, left}, 270},
        {"a turn on a stored rotation", 180, {right}, 270},
        {"full circle", std::nullopt, {right, right, right, right}, 90},
    };
    const auto shownFile = jpeg("shown.jpg");
    // Pins the shown picture at 0 by hand. Otherwise the fake guess would put it at 90 as well,
    // and the two files would be harder to tell apart.
    manual->setRotation(0, shownFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file, because the rotation remembered by one case would otherwise
        // be the starting point of the next.
        const auto next = jpeg(std::string("next ") + c.name + ".jpg");
        if (c.storedBefore) manual->setRotation(*c.storedBefore, next);
        auto state = model(gatedDecode());
        state->load(imageItem(shownFile));
        ASSERT_TRUE(shown(*state));
        ASSERT_EQ(state->rotationDegrees(), 0);
        auto& gate = closedGate(next.filename().string());
        state->load(imageItem(next));
        ASSERT_TRUE(gate.waitForArrivals(1));
        for (const Op op : c.ops) {
            if (op == reset)
                state->resetRotation(400, 300);
            else
                state->rotate(op, 400, 300);
        }
        EXPECT_EQ(state->rotationDegrees(), 0) << "the picture still held does not turn";
        EXPECT_EQ(manual->rotation(shownFile), 0) << "nor is its rotation rewritten";
        gate.open();
        ASSERT_TRUE(shown(*state));
        EXPECT_EQ(state->loadedURL(), next);
        EXPECT_EQ(state->rotationDegrees(), c.landed);
        // Even a full circle, which lands back on the guessed 90, is stored as a manual rotation.
        EXPECT_EQ(manual->rotation(next), c.landed) << "remembered for the file it landed on";
        // 90 and 270 leave a remainder of 90 when divided by 180, and those are the turns that
        // swap the sides.
        EXPECT_EQ(state->displayedPixelSize(), c.landed % 180 ? (PixelSize{48, 64}) : (PixelSize{64, 48}));
    }
}

TEST_F(ImageViewerStateTest, TurnsForADecodeGivenUpAreDropped) {
    const auto a = jpeg("a.jpg");
    const auto b = jpeg("b.jpg");
    auto& gate = closedGate("a.jpg");
    auto state = model(gatedDecode());
    state->load(imageItem(a));
    ASSERT_TRUE(gate.waitForArrivals(1));
    state->rotate(90, 400, 300);
    state->load(imageItem(b));
    ASSERT_TRUE(shown(*state));
    // Had a's waiting turn carried over, b would land at 90 + 90 = 180.
    EXPECT_EQ(state->rotationDegrees(), 90) << "b lands at its own guess";
    EXPECT_EQ(manual->rotation(b), std::nullopt);
    gate.open();
    ASSERT_TRUE(waitFor([&] { return decodesFinished == 2; }));
    settle();
    EXPECT_EQ(manual->rotation(a), std::nullopt) << "a's decode was given up, and its turn with it";

    const auto broken = folder / "broken.jpg";
    std::ofstream(broken) << "not a picture";
    auto& brokenGate = closedGate("broken.jpg");
    state->load(imageItem(broken));
    ASSERT_TRUE(brokenGate.waitForArrivals(1));
    state->rotate(90, 400, 300);
    brokenGate.open();
    ASSERT_TRUE(shown(*state));
    // shown() also returns true for a failed load, so the message is what proves that this one
    // failed.
    ASSERT_TRUE(state->errorMessage());
    EXPECT_EQ(manual->rotation(broken), std::nullopt);
    // a's gate is open by now and its first result was dropped, so this is a fresh decode that
    // lands at the guess alone, not at 180.
    state->load(imageItem(a));
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(state->rotationDegrees(), 90) << "a failed load's turn does not carry to the next";
}

TEST_F(ImageViewerStateTest, FailingEstimatesAndOrientedFilesStoreNoGuess) {
    const auto a = jpeg("a.jpg");
    const auto turned = jpeg("turned.jpg", 64, 48);
    test::writeExif(turned, 6, std::nullopt);
    estimator->answer = FakeEstimator::Answer::fails;
    auto state = model();
    state->load(imageItem(a));
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(state->rotationDegrees(), 0);
    // A throwing estimate leaves no entry, not even -1, so the file is tried again. The picture
    // itself is still shown, unturned.
    EXPECT_EQ(guesses->rotation(a), std::nullopt);
    EXPECT_TRUE(reports.empty()) << "a failing estimate is no failure";

    estimator->answer = FakeEstimator::Answer::noPicture;
    state->unload();
    state->load(imageItem(a));
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(estimator->calls, 2) << "tried again at the next load";
    // No estimate at all is a final answer and is stored like an undecided one, unlike the
    // exception before it.
    EXPECT_EQ(guesses->rotation(a), -1);

    state->load(imageItem(turned));
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(state->pixelSize(), (PixelSize{48, 64}));
    // The count still stands at 2 from a.jpg: the decode already turned this picture upright by
    // its orientation.
    EXPECT_EQ(estimator->calls, 2) << "an EXIF orientation is never guessed over";
    EXPECT_EQ(guesses->rotation(turned), std::nullopt);
}

// ---- Zoom, fit and rotation

TEST_F(ImageViewerStateTest, ZoomStepsStopAtTheirBounds) {
    const auto a = jpeg("a.jpg");
    // The upper bound is 8, or the fit where that is larger: 120 / 10 = 12 holds 11 × 1.25 = 13.75
    // to 12. The lower bound is half the fit, 0.25 for a fit of 0.5, but not below 0.05, as the
    // 100000 wide picture shows. With 0 steps the bounds are applied by setZoomScale itself.
    const struct {
        const char* name;
        PixelSize size;
        double viewport;  // square
        double start;
        int steps;  // > 0 in, < 0 out
        double expected;
    } cases[] = {
        {"7 in, fit 0.5: capped at 8", {200, 200}, 100, 7, 1, 8},
        {"at 8, in again: stays", {200, 200}, 100, 8, 1, 8},
        {"fit 12: the cap is 12", {10, 10}, 120, 11, 2, 12},
        {"out from 0.3, fit 0.5: floored at 0.25", {200, 200}, 100, 0.3, -3, 0.25},
        {"out, fit 0.05: floored at 0.05", {100000, 100000}, 100, 0.06, -5, 0.05},
        {"set 0.01, fit 1: 0.5", {100, 100}, 100, 0.01, 0, 0.5},
    };
    for (const auto& c : cases) {
        auto state = model(sizedDecode(c.size));
        state->updateViewport(c.viewport, c.viewport);
        state->load(imageItem(a));
        ASSERT_TRUE(shown(*state)) << c.name;
        state->setZoomScale(c.start);
        for (int i = 0; i < c.steps; ++i) state->zoomIn();
        for (int i = 0; i > c.steps; --i) state->zoomOut();
        EXPECT_DOUBLE_EQ(state->zoomScale(), c.expected) << c.name;
        // Fit is a mode and not a comparison of scales: the third case ends at 12, exactly its
        // fit, and still counts as a custom zoom.
        EXPECT_FALSE(state->isZoomedToFit()) << c.name;
        // What is remembered is the scale after the bounds, not the one asked for.
        EXPECT_EQ(memory->zoomIntent(), VisualViewerZoomIntent::custom(state->zoomScale())) << c.name;
    }
    // No file is loaded into this model, and the zoom commands still change its mode and the
    // shared memory.
    auto state = model(sizedDecode({100, 100}));
    state->setZoomScale(std::numeric_limits<double>::infinity());
    EXPECT_EQ(state->zoomScale(), 1) << "a non-finite scale changes nothing";
    state->zoomToActualSize();
    EXPECT_EQ(memory->zoomIntent(), VisualViewerZoomIntent::actualSize());
    state->zoomToFit();
    EXPECT_TRUE(state->isZoomedToFit());
    EXPECT_EQ(memory->zoomIntent(), VisualViewerZoomIntent::fit());
}

TEST_F(ImageViewerStateTest, TheViewportAndQuarterTurnsMoveTheFit) {
    const auto a = jpeg("a.jpg");
    auto state = model(sizedDecode({4000, 1000}));
    state->updateViewport(4000, 1000);
    state->load(imageItem(a));
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(state->rotationDegrees(), 0) << "the sized decode gives no guess";
    EXPECT_EQ(state->fitScale(), 1);

    // The picture is now 1000 × 4000 in a viewport of 4000 × 1000, so the fit is the smaller of 4
    // and 0.25.
    state->rotate(90, 4000, 1000);
    EXPECT_EQ(state->displayedPixelSize(), (PixelSize{1000, 4000}));
    EXPECT_EQ(state->fitScale(), 0.25) << "fit after a quarter turn";
    EXPECT_EQ(state->zoomScale(), 0.25) << "fit mode follows";
    EXPECT_EQ(manual->rotation(a), 90);

    state->rotate(-90, 4000, 1000);
    state->setZoomScale(0.6);
    // With the fit back at 0.25 the bounds are 0.125 and 8, and 0.6 lies between them.
    state->rotate(90, 4000, 1000);
    EXPECT_EQ(state->zoomScale(), 0.6) << "a custom scale within the new bounds is kept";
    // rotate() takes the viewport along. 4000 × 1000 in 40000 × 10000 fits at 10, so the lower
    // bound rises to 5 and lifts the 0.6.
    state->rotate(-90, 40000, 10000);
    EXPECT_EQ(state->fitScale(), 10);
    EXPECT_EQ(state->zoomScale(), 5) << "raised to half the new fit";
    // Allowed above 8 only because the fit itself is 10. After the turn below the fit is 10000 /
    // 4000 = 2.5, the bound is 8 again, and the scale has to come down.
    state->setZoomScale(10);
    state->rotate(90, 40000, 10000);
    EXPECT_EQ(state->fitScale(), 2.5);
    EXPECT_EQ(state->zoomScale(), 8) << "capped by the new bounds";
    // The first turn goes from 90 back to 0 and the second on to -90, which is kept as 270.
    state->rotate(-90, 40000, 10000);
    state->rotate(-90, 40000, 10000);
    EXPECT_EQ(state->rotationDegrees(), 270) << "-90 from 0";
    for (int i = 0; i < 4; ++i) state->rotate(90, 40000, 10000);
    EXPECT_EQ(state->rotationDegrees(), 270) << "four quarter turns come back";

    // A viewport without area gives no usable ratio, so the fit becomes 1. The size is not
    // remembered either: the next load uses the one from the last rotate() call.
    state->updateViewport(0, 500);
    EXPECT_EQ(state->fitScale(), 1) << "a zero side resets the fit";
    const auto b = jpeg("b.jpg");
    state->load(imageItem(b));
    ASSERT_TRUE(shown(*state));
    EXPECT_EQ(state->fitScale(), 10) << "the decode fits the last good viewport, 40000 × 10000";
}

}  // namespace
}  // namespace tovrin
