// tovrin-dev image rotation get|set FILE [DEGREES] [--store manual|guess]
//   [--volumes FILE.json] [--defaults FILE.conf]: the remembered rotation of
//   a picture in a defaults file (the application's by default), with its
//   fingerprint and the store's entry count.
// tovrin-dev image load FILE [--viewport W H] [--script FILE]
//   [--estimator real|undecided|fail|DEGREES] [--volumes ...] [--defaults ...]:
//   a real image viewer model over the real decode; after the load and after
//   each step of the script (one a line: load [FILE], zoom in|out|fit|actual,
//   zoom set S, rotate D, reset-rotation, viewport W H) every observed
//   property, the bitmap's size, the displayed size, the presentation
//   memory and the failures reported.

#include "command_registry.h"
#include "script_lines.h"
#include "script_numbers.h"
#include "core_application.h"
#include "volume_facts_option.h"

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/mediaviewers/image_rotation_store.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"

#include <QSettings>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

namespace tovrin::dev {
namespace {

// Reads and writes remembered picture rotations, and drives an ImageViewerState through a script
// while recording a JSON snapshot after each step. Both commands reach their rotations through
// ImageRotationStore over an INI file opened here, which is the application's own unless
// --defaults names another. The load command gives the viewer two stores on one shared QSettings,
// an estimator chosen by option and a callback that collects failures. Only loading waits on the
// event loop; the other steps are recorded as soon as their call returns. The snapshots are
// gathered in one array and printed together at the end.
std::shared_ptr<QSettings> imageDefaultsOption(const Arguments& a) {
    const std::filesystem::path file = a.value("defaults").value_or(
        SettingsPreferencesStore().fileOfDomain(kAppPreferencesDomain).string());
    return std::make_shared<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
}

// Picks which of the two rotation tables in the defaults file is used. A mistyped name throws
// instead of falling back to manual, so a set cannot land in the wrong table.
const char* imageStoreKey(const Arguments& a) {
    const std::string store = a.value("store").value_or("manual");
    if (store == "manual") return ImageRotationStore::kManualRotationsKey;
    if (store == "guess") return ImageRotationStore::kUprightGuessesKey;
    throw CommandError("--store is manual or guess, not \"" + store + "\"");
}

// Makes the path absolute, so a file named relative to different working directories reaches the
// store under one spelling. Links are not resolved, and a directory passes the check too, since
// only existence is tested.
std::filesystem::path existingImageFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) throw CommandError("no such file: " + path);
    return std::filesystem::absolute(path, error);
}

// Reads the state back through the store, not from the caller's arguments. A null rotation means
// the store has none for this file, which is different from a rotation of 0.
Json rotationStoreJson(const ImageRotationStore& store, const std::filesystem::path& file) {
    const auto fingerprint = store.fingerprint(file);
    const auto rotation = store.rotation(file);
    return {{"file", file.string()},
            {"key", store.key()},
            {"defaults", store.defaults()->fileName().toStdString()},
            {"fingerprint", optionalText(fingerprint)},
            {"rotation", rotation ? Json(*rotation) : Json(nullptr)},
            {"entryCount", store.entries().size()}};
}

// One body serves get and set; writes decides the number of positionals, the usage text and
// whether the store is changed.
int imageRotation(Arguments& a, bool writes) {
    const auto& args = a.positional(writes ? 2 : 1, writes ? "image rotation set FILE DEGREES [--store manual|guess] "
                                                             "[--volumes FILE.json] [--defaults FILE.conf]"
                                                           : "image rotation get FILE [--store manual|guess] "
                                                             "[--volumes FILE.json] [--defaults FILE.conf]");
    const auto file = existingImageFile(args[0]);
    ImageRotationStore store(imageDefaultsOption(a), imageStoreKey(a), volumeFactsOption(a, "volumes"));
    // Runs before the JSON is built, so the output shows what the store returns after the write.
    // DEGREES is only required to be a whole number here; it is not held to quarter turns as
    // --estimator is.
    if (writes) store.setRotation(scriptWholeNumber(args[1], "DEGREES"), file);
    Json out = rotationStoreJson(store, file);
    // Taken from the fingerprint, not from setRotation: a picture for which the store has no
    // fingerprint is reported as not written.
    if (writes) out["written"] = !out["fingerprint"].is_null();
    printJson(out);
    return 0;
}

TOVRIN_DEV_COMMAND("image rotation get",
                   "The remembered rotation of a picture: image rotation get FILE [--store manual|guess] "
                   "[--volumes FILE.json] [--defaults FILE.conf]",
                   {}, [](Arguments& a) { return imageRotation(a, false); });
TOVRIN_DEV_COMMAND("image rotation set",
                   "Remember a picture's rotation: image rotation set FILE DEGREES [--store manual|guess] "
                   "[--volumes FILE.json] [--defaults FILE.conf]",
                   {}, [](Arguments& a) { return imageRotation(a, true); });

// ---- image load

class FixedImageEstimator final : public ImageUprightEstimating {
public:
    // The outcomes a viewer can meet: a decided angle, an estimate without a decision, and an
    // exception.
    enum class Answer { degrees, undecided, fails };
    FixedImageEstimator(Answer answer, std::int64_t degrees) : m_answer(answer), m_degrees(degrees) {}
    std::optional<UprightEstimator::Estimate> estimate(const std::filesystem::path&, std::stop_token) const override {
        if (m_answer == Answer::fails) throw std::runtime_error("the estimate failed");
        // Starts as the undecided answer, with no angle and a score of 0 for each quarter turn.
        UprightEstimator::Estimate estimate{std::nullopt, {{0, 0}, {90, 0}, {180, 0}, {270, 0}}};
        if (m_answer == Answer::degrees) {
            estimate.clockwiseDegrees = m_degrees;
            // With 90 the scores become 0, 1, 0, 0 for 0, 90, 180 and 270. m_degrees has to be one
            // of those four, which imageEstimatorOption checks before it builds this object.
            estimate.scores[m_degrees] = 1;
        }
        return estimate;
    }

private:
    Answer m_answer;
    std::int64_t m_degrees;
};

std::shared_ptr<const ImageUprightEstimating> imageEstimatorOption(const Arguments& a) {
    const std::string choice = a.value("estimator").value_or("real");
    if (choice == "real") return defaultImageUprightEstimator();
    if (choice == "undecided") return std::make_shared<FixedImageEstimator>(FixedImageEstimator::Answer::undecided, 0);
    if (choice == "fail") return std::make_shared<FixedImageEstimator>(FixedImageEstimator::Answer::fails, 0);
    // Reached only when the choice is none of the known words, so a misspelled word is handled by
    // the number parser, under the option's name.
    const std::int64_t degrees = scriptWholeNumber(choice, "--estimator");
    // Angles are not folded into range: 360 and -90 are refused, although they match 0 and 270 as
    // turns.
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        throw CommandError("--estimator is real, undecided, fail, 0, 90, 180 or 270");
    return std::make_shared<FixedImageEstimator>(FixedImageEstimator::Answer::degrees, degrees);
}

Json imagePixelSizeJson(const std::optional<PixelSize>& size) {
    if (!size) return nullptr;
    return {{"width", size->width}, {"height", size->height}};
}

// null as a whole when there are no facts yet; a known type without a detected container has null
// for that one field only.
Json imageFactsJson(const std::optional<FileTypeFacts>& facts) {
    if (!facts) return nullptr;
    return {{"broadKind", mediaKindName(facts->broadKind)},
            {"declaredExtension", optionalText(facts->declaredExtension)},
            {"detectedContainer",
             facts->detectedContainer ? Json(facts->detectedContainer->typeIdentifier) : Json(nullptr)},
            {"shortFormatLabel", facts->shortFormatLabel()}};
}

Json imageZoomIntentJson(const VisualViewerPresentationMemory& memory) {
    const VisualViewerZoomIntent& intent = memory.zoomIntent();
    // Anything but custom or fit is printed as actualSize, so a kind added to the enum needs its
    // own branch here.
    const char* kind = intent.kind == VisualViewerZoomIntent::Kind::custom ? "custom"
                       : intent.kind == VisualViewerZoomIntent::Kind::fit  ? "fit"
                                                                           : "actualSize";
    return {{"zoomIntent", kind},
            {"scale", memory.customZoomScale() ? Json(*memory.customZoomScale()) : Json(nullptr)},
            {"isImmersive", memory.isImmersive()}};
}

// The property keys come from ImageViewerProperty::name, so they follow a renamed property. The
// bitmap appears twice, as the image property and at the top level beside the displayed size. The
// presentation memory is dereferenced without a check, so the state must have been built with one,
// as imageLoad does.
Json imageViewerJson(const ImageViewerState& state) {
    const auto& image = state.image();
    const Json bitmap = image ? Json{{"width", image->width()}, {"height", image->height()}} : Json(nullptr);
    Json properties = {{ImageViewerProperty::name(ImageViewerProperty::loadedURL),
                        state.loadedURL() ? Json(state.loadedURL()->string()) : Json(nullptr)},
                       {ImageViewerProperty::name(ImageViewerProperty::image), bitmap},
                       {ImageViewerProperty::name(ImageViewerProperty::pixelSize), imagePixelSizeJson(state.pixelSize())},
                       {ImageViewerProperty::name(ImageViewerProperty::colorSpaceName), optionalText(state.colorSpaceName())},
                       {ImageViewerProperty::name(ImageViewerProperty::captureDate), optionalText(state.captureDate())},
                       {ImageViewerProperty::name(ImageViewerProperty::typeFacts), imageFactsJson(state.typeFacts())},
                       {ImageViewerProperty::name(ImageViewerProperty::zoomScale), state.zoomScale()},
                       {ImageViewerProperty::name(ImageViewerProperty::fitScale), state.fitScale()},
                       {ImageViewerProperty::name(ImageViewerProperty::isZoomedToFit), state.isZoomedToFit()},
                       {ImageViewerProperty::name(ImageViewerProperty::rotationDegrees), state.rotationDegrees()},
                       {ImageViewerProperty::name(ImageViewerProperty::isLoading), state.isLoading()},
                       {ImageViewerProperty::name(ImageViewerProperty::errorMessage), optionalText(state.errorMessage())},
                       {ImageViewerProperty::name(ImageViewerProperty::isImmersive), state.isImmersive()}};
    return {{"properties", std::move(properties)},
            {"bitmap", bitmap},
            {"displayedPixelSize", imagePixelSizeJson(state.displayedPixelSize())},
            {"presentationMemory", imageZoomIntentJson(*state.presentationMemory())}};
}

// Pumps events while it waits, so that work queued to this thread can run and end the load. It
// returns at once when nothing is loading. The limit uses the steady clock, so a change of the
// system time neither shortens nor extends it.
void awaitImageLoad(const ImageViewerState& state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (state.isLoading()) {
        if (std::chrono::steady_clock::now() > deadline) throw CommandError("the decode did not finish in 120 s");
        awaitEvents();
    }
}

// The kind is set to image whatever the file's extension says.
FileItem imageLoadItem(const std::filesystem::path& file) {
    return FileItem::placeholder(file, file.filename().string(), false, MediaKind::image, false, std::nullopt);
}

int imageLoad(Arguments& a) {
    // Comes before the model and the waits, which need an application object for their events.
    ensureCoreApplication();
    // "--viewport W H": W is the option's value, H the positional beside FILE.
    std::vector<std::string> positional = a.positional();
    std::optional<std::pair<double, double>> viewport;
    if (const auto width = a.value("viewport")) {
        std::string w = *width, h;
        // Also takes W and H in one value: "800x600" or "800,600" splits at the first x or comma.
        // h is copied out first because the resize then cuts that tail off w.
        if (const auto cross = w.find_first_of("x,"); cross != std::string::npos) {
            h = w.substr(cross + 1);
            w.resize(cross);
        } else if (positional.size() == 2) {
            // Finds H among the two positionals. "pic.png --viewport 800 600" leaves pic.png and
            // 600, so the second is H. "--viewport 800 600 pic.png" leaves 600 and pic.png; the
            // second does not parse as a number, so the first is H. When both are numbers, the
            // second is taken.
            std::size_t at = 1;
            try {
                (void)scriptFiniteNumber(positional[1], "H");
            } catch (const CommandError&) {
                at = 0;
            }
            h = positional[at];
            // Removes H, so that FILE is the only positional left for the count below.
            positional.erase(positional.begin() + std::ptrdiff_t(at));
        }
        // Catches "--viewport 800" with only FILE beside it, and "800x" with nothing after the
        // cross.
        if (h.empty()) throw CommandError("--viewport takes W H");
        viewport.emplace(scriptFiniteNumber(w, "W"), scriptFiniteNumber(h, "H"));
    }
    if (positional.size() != 1)
        throw CommandError("usage: image load FILE [--viewport W H] [--script FILE] "
                           "[--estimator real|undecided|fail|DEGREES] [--volumes FILE.json] [--defaults FILE.conf]");
    const auto file = existingImageFile(positional[0]);
    const auto script = a.value("script");
    // The script is read before the model is built, so a script that cannot be read ends the run
    // before any decoding. Without one there are no steps, and the output holds the load entry
    // alone.
    const auto steps = script ? scriptFileLines(*script) : std::vector<ScriptLine>{};

    const auto defaults = imageDefaultsOption(a);
    const auto volumes = volumeFactsOption(a, "volumes");
    ImageViewerState::Services services;
    services.estimator = imageEstimatorOption(a);
    // Declared before state because the callback appends to it by reference; state is destroyed
    // first.
    std::vector<TovrinFailure> reports;
    // Keeps a copy for the next snapshot and still sends the failure through normal reporting.
    services.reportFailure = [&reports](const TovrinFailure& failure) {
        reports.push_back(failure);
        failure.report(TovrinErrorArea::media);
    };
    ImageViewerState state(std::make_shared<VisualViewerPresentationMemory>(),
                           std::make_shared<ImageRotationStore>(defaults, ImageRotationStore::kManualRotationsKey, volumes),
                           std::make_shared<ImageRotationStore>(defaults, ImageRotationStore::kUprightGuessesKey, volumes),
                           std::move(services));

    Json out = Json::array();
    auto record = [&](const std::string& step) {
        Json entry = imageViewerJson(state);
        entry["step"] = step;
        Json made = Json::array();
        for (const TovrinFailure& failure : reports) made.push_back(encodeFailure(failure));
        entry["reports"] = std::move(made);
        // Cleared after each snapshot, so an entry lists only the failures since the one before:
        // one raised by the first load appears under "load" and not again under the next step.
        reports.clear();
        out.push_back(std::move(entry));
    };
    // The current viewport, kept here because rotate and resetRotation take it as arguments. It is
    // 0 by 0 until the option or a viewport step sets it.
    double width = viewport ? viewport->first : 0, height = viewport ? viewport->second : 0;
    // Set before the load, so the first snapshot is already made with this viewport.
    if (viewport) state.updateViewport(width, height);
    state.load(imageLoadItem(file));
    awaitImageLoad(state);
    record("load");

    runScriptLines(steps, [&](const ScriptLine& line) {
        const std::string& step = line.text;
        // Each line must hold at least one word, since w[0] is read before any size is checked.
        const auto w = scriptWords(step);
        if (w[0] == "load" && w.size() <= 2) {
            // A bare load returns to the FILE of the command line even after "load other.png",
            // because file itself is not changed.
            state.load(imageLoadItem(w.size() == 2 ? existingImageFile(w[1]) : file));
            awaitImageLoad(state);
        } else if (w[0] == "zoom" && w.size() == 2 && w[1] == "in") {
            state.zoomIn();
        } else if (w[0] == "zoom" && w.size() == 2 && w[1] == "out") {
            state.zoomOut();
        } else if (w[0] == "zoom" && w.size() == 2 && w[1] == "fit") {
            state.zoomToFit();
        } else if (w[0] == "zoom" && w.size() == 2 && w[1] == "actual") {
            state.zoomToActualSize();
        } else if (w[0] == "zoom" && w.size() == 3 && w[1] == "set") {
            state.setZoomScale(scriptFiniteNumber(w[2], "zoom set S"));
        } else if (w[0] == "rotate" && w.size() == 2) {
            state.rotate(scriptWholeNumber(w[1], "rotate D"), width, height);
        } else if (w[0] == "reset-rotation" && w.size() == 1) {
            state.resetRotation(width, height);
        } else if (w[0] == "viewport" && w.size() == 3) {
            // Stored in the outer variables, not only passed on, so later rotate and
            // reset-rotation steps use the new size.
            width = scriptFiniteNumber(w[1], "viewport W");
            height = scriptFiniteNumber(w[2], "viewport H");
            state.updateViewport(width, height);
        } else {
            // Also reached by a known word with the wrong number of arguments, such as "zoom set"
            // without a scale.
            throw CommandError("unknown step \"" + step +
                               "\" (load [FILE], zoom in|out|fit|actual, zoom set S, rotate D, reset-rotation, viewport W H)");
        }
        // Reached only when the step did not throw. The entry carries the script line's text as
        // its name.
        record(step);
    });
    printJson(out);
    return 0;
}

TOVRIN_DEV_COMMAND("image load",
                   "Show a picture in a real image viewer model, step by step: image load FILE [--viewport W H] "
                   "[--script FILE] [--estimator real|undecided|fail|DEGREES] [--volumes FILE.json] "
                   "[--defaults FILE.conf]",
                   {}, imageLoad);

}  // namespace
}  // namespace tovrin::dev
