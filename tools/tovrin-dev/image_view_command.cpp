// The image viewer's view from outside.
//
//   tovrin-dev image view-geometry --size W H --occlusion L T --pixel-size W H|none --zoom S --rotation D [--immersive]
//   tovrin-dev image keys --script FILE
//   tovrin-dev image toolbar --width W --state FILE.json
//
// view-geometry prints the available size, viewport, displayed size and
// content frame (a quarter or three-quarter turn swaps the pixel size);
// keys feeds key and state lines ("KEY [ctrl] [alt] [meta] [shift]" with a
// character or space, tab, delete, backspace, left, right, up, down,
// escape; "immersive yes|no") to the real key map over recording commands;
// toolbar lays the real toolbar out at a width over the state's facts
// (hasImage, zoomScale, fitScale, isZoomedToFit, rotationDegrees,
// hasMomentPlaylist, hasSearchNavigation, canMoveToTrash) and prints the
// variant shown and its controls. JSON; bad input exits 1. The `ui shot`
// views "viewer.image…" are registered here too.
#include "command_registry.h"
#include "fixed_look_application.h"
#include "key_script_lines.h"
#include "script_numbers.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_decisions.h"
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_key_map.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_surface.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_toolbar.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_view.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>

#include <fstream>
#include <thread>
#include <map>
#include <sstream>

namespace tovrin::dev {
namespace {

std::string yesNo(bool value) { return value ? "yes" : "no"; }

Json sizeJson(QSizeF size) { return {{"width", size.width()}, {"height", size.height()}}; }

double numberWord(const std::string& word, const char* what) { return scriptFiniteNumber(word, what); }

// Takes the options in the order they were typed, checks them, then hands the numbers to
// imageViewerGeometry, so the printed frames are what that function computes and not a second copy
// of its arithmetic. Rejected input leaves through CommandError before anything is printed.
int viewGeometryCommand(Arguments& a) {
    // Two-valued options: the first value is the option's, the second the next positional word.
    std::size_t next = 0;
    const auto& rest = a.positional();
    // Hands out the next unclaimed positional word and moves next past it. The pairing holds
    // because the loop below walks a.ordered(): "--size 900 600 --occlusion 0 52" leaves 600 and
    // 52 as positional words, so size takes 600 and occlusion takes 52. Visiting the options in
    // another order would swap them.
    const auto second = [&](const std::string& name) {
        if (next >= rest.size()) throw CommandError("--" + name + " needs two values");
        return rest[next++];
    };
    std::optional<QSizeF> size;
    AppPaneContentOcclusion occlusion;
    std::optional<PixelSize> pixels;
    // An empty pixels can mean "--pixel-size none" or no option at all. This flag tells the two
    // apart for the check after the loop.
    bool pixelsGiven = false;
    double zoom = 1;
    std::int64_t rotation = 0;
    for (const auto& [name, value] : a.ordered()) {
        if (name == "size") size = QSizeF(numberWord(value, "--size"), numberWord(second(name), "--size"));
        else if (name == "occlusion")
            occlusion = {numberWord(value, "--occlusion"), numberWord(second(name), "--occlusion")};
        else if (name == "pixel-size") {
            pixelsGiven = true;
            // "none" claims no second word, so next stays where it is. With "--pixel-size none
            // 320" as the last option, 320 is left over and refused below as an unexpected word.
            if (value != "none") {
                const auto w = scriptWholeNumber(value, "--pixel-size");
                const auto h = scriptWholeNumber(second(name), "--pixel-size");
                if (w <= 0 || h <= 0) throw CommandError("--pixel-size takes sides above 0");
                pixels = PixelSize{w, h};
            }
        } else if (name == "zoom") {
            zoom = numberWord(value, "--zoom");
            if (zoom <= 0) throw CommandError("--zoom must be above 0");
        } else if (name == "rotation") {
            rotation = scriptWholeNumber(value, "--rotation");
            // The remainder keeps the sign of the dividend in C++, so -90 % 90 is 0 and turns to
            // the left pass as well; they are brought into range after the loop.
            if (rotation % 90 != 0) throw CommandError("--rotation is a multiple of 90");
        } else if (name != "immersive") {
            throw CommandError("unknown option --" + name);
        }
    }
    // Words that no option claimed are an error: "--zoom 2 3" leaves the 3 behind. The test has to
    // wait until the loop has ended, since a later option may still claim a word.
    if (next != rest.size()) throw CommandError("unexpected word: " + rest[next]);
    if (!size) throw CommandError("--size W H is required");
    if (!pixelsGiven) throw CommandError("--pixel-size W H or none is required");
    // Brings the turn into 0 to 359 whatever its sign. -90 gives -90, then 270, and stays 270; 450
    // gives 90, then 450, then 90. The second remainder is what takes 0 + 360 back to 0.
    const auto turned = ((rotation % 360) + 360) % 360;
    std::optional<PixelSize> displayed = pixels;
    // A picture of 480 by 320 is displayed as 320 by 480 after a quarter or three-quarter turn; at
    // 0 and 180 the sides stay as they are. The unturned size is still passed along next to this
    // one, and with "none" both are empty.
    if (pixels && (turned == 90 || turned == 270)) displayed = PixelSize{pixels->height, pixels->width};
    const auto g = imageViewerGeometry(*size, occlusion, displayed, pixels, zoom, a.has("immersive"));
    printJson({{"available", sizeJson(g.available)},
               {"viewport", sizeJson(g.viewport)},
               {"displayed", sizeJson(g.displayed)},
               {"imageFrame", sizeJson(g.imageFrame)},
               {"contentFrame", sizeJson(g.content)}});
    return 0;
}

// Sits where the viewer would on the receiving end of handleImageViewerKey. Its command overrides
// append a JSON object naming the call, in the order the key map makes them, which keysCommand
// then prints. Only immersive is real state, because the key map can ask for it through
// isImmersive and may treat a key differently by its answer.
class ScriptedImageKeys final : public ImageKeyCommands {
public:
    bool immersive = false;
    Json calls = Json::array();

    bool isImmersive() const override { return immersive; }
    void pinOverlayForFocus() override { calls.push_back({{"call", "setPinned"}, {"reason", "focus"}}); }
    void moveToTrash() override { calls.push_back({{"call", "requestMoveToTrash"}, {"source", "imageViewer"}}); }
    void showPreviousItem() override { call("showPreviousViewerItem"); }
    void showNextItem() override { call("showNextViewerItem"); }
    void zoomIn() override { call("zoomIn"); }
    void zoomOut() override { call("zoomOut"); }
    void zoomToFit() override { call("zoomToFit"); }
    void zoomToActualSize() override { call("zoomToActualSize"); }
    void rotate(std::int64_t degrees) override { calls.push_back({{"call", "rotate"}, {"degrees", degrees}}); }
    // Changes the flag as well as recording the call, so the step prints the mode the key led to
    // and the following script lines run in that mode without an "immersive yes" line of their
    // own.
    void toggleImmersive() override {
        immersive = !immersive;
        call("toggleImageImmersive");
    }

private:
    void call(const char* name) { calls.push_back({{"call", name}}); }
};

// Plays the script against one ScriptedImageKeys, so the immersive mode carries over from line to
// line while the list of calls starts afresh for a key. The steps are printed together after the
// last line; a bad line throws before that, and then no steps come out.
int keysCommand(Arguments& a) {
    const std::string path = a.required("script");
    std::ifstream in(path);
    if (!in) throw CommandError("image keys: cannot read " + path);
    // Pairs a word with the Qt key code and the text a keyboard sends along with it; the arrows
    // send none. The words here are longer than one character, so they cannot clash with the
    // single-character case below: "t" is the letter, "tab" the key.
    static const std::map<std::string, std::pair<int, QString>> named{
        {"space", {Qt::Key_Space, " "}}, {"tab", {Qt::Key_Tab, "\t"}},  {"delete", {Qt::Key_Delete, "\x7f"}},
        {"backspace", {Qt::Key_Backspace, "\b"}}, {"left", {Qt::Key_Left, ""}}, {"right", {Qt::Key_Right, ""}},
        {"up", {Qt::Key_Up, ""}},        {"down", {Qt::Key_Down, ""}}, {"escape", {Qt::Key_Escape, "\x1b"}}};
    ScriptedImageKeys commands;
    Json steps = Json::array();
    forEachKeyScriptLine(in, path, [&](const KeyScriptLine& line) {
        const std::vector<std::string>& w = line.words;
        // A state line sets the mode and returns without adding a step, so the output lists keys
        // alone. It has to be tested before the keys, where "immersive" would be refused.
        // "immersive maybe" does not match here and ends in that same error.
        if (w[0] == "immersive" && w.size() == 2 && (w[1] == "yes" || w[1] == "no")) {
            commands.immersive = w[1] == "yes";
            return;
        }
        VideoKeyPress press;
        if (const auto found = named.find(w[0]); found != named.end()) {
            press.key = found->second.first;
            press.text = found->second.second;
        } else if (w[0].size() == 1 && w[0][0] > ' ' && w[0][0] < 127) {
            // Qt numbers the letter keys by their capitals, so "a" becomes key 65, Qt::Key_A,
            // while the text stays "a". Digits and signs come through toUpper unchanged: "1" is
            // 49, which is Qt::Key_1.
            press.key = QChar(w[0][0]).toUpper().unicode();
            press.text = QString(QChar(w[0][0]));
        } else {
            throw CommandError("image keys: not a key or state line: " + line.where);
        }
        // The modifier words must be taken in before the Shift step below, which reads
        // press.modifiers to decide whether the text becomes a capital.
        addModifierWords(press, line, "image keys");
        // Shift changes the typed character, as a keyboard does.
        if (press.modifiers.shift && press.text.size() == 1 && press.text.at(0).isLetter()) press.text = press.text.toUpper();
        // Emptied before the key is handled; otherwise this step would repeat the calls of the
        // lines before it.
        commands.calls = Json::array();
        const bool consumed = handleImageViewerKey(press, commands);
        steps.push_back({{"line", line.number},
                         {"key", line.text.substr(line.text.find_first_not_of(" \t"))},
                         {"event", consumed ? "consumed" : "passed"},
                         {"calls", commands.calls},
                         {"immersive", yesNo(commands.immersive)}});
    });
    printJson(steps);
    return 0;
}

// Works out what a widget is by casting it and adds the fields that suit that kind. The name and
// the identifier are left out when empty, so whoever reads the JSON has to treat both as optional.
Json controlJson(QWidget* widget) {
    Json out = {{"enabled", widget->isEnabled()}, {"help", widget->toolTip().toStdString()}};
    if (!widget->accessibleName().isEmpty()) out["name"] = widget->accessibleName().toStdString();
    if (const auto id = widget->objectName(); !id.isEmpty()) out["identifier"] = id.toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        out["kind"] = "button";
        out["title"] = button->text().toStdString();
        // A QToolButton is a QAbstractButton too, so a menu button first gets its title as a plain
        // button and then has its kind overwritten here. The menu's separators are skipped.
        if (auto* tool = qobject_cast<QToolButton*>(widget); tool && tool->menu()) {
            out["kind"] = "menu";
            Json items = Json::array();
            for (QAction* action : tool->menu()->actions())
                if (!action->isSeparator())
                    items.push_back({{"title", action->text().toStdString()}, {"enabled", action->isEnabled()}});
            out["items"] = items;
        }
    } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
        out["kind"] = "slider";
        // The slider works in whole thousandths, since QSlider holds integers: a position of 1239
        // prints as 1.239.
        out["minimum"] = slider->minimum() / 1000.0;
        out["maximum"] = slider->maximum() / 1000.0;
        out["value"] = slider->value() / 1000.0;
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        out["kind"] = "readout";
        out["text"] = label->text().toStdString();
        // isHidden speaks of the label's own flag. isVisible would also be false while a parent is
        // not on screen, and so would report on the rendering instead of on the toolbar's choice.
        out["shown"] = !label->isHidden();
    }
    return out;
}

// Starts from the defaults of ImageToolbarFacts and overwrites the fields the JSON names. A
// missing key keeps its default, and a value of the wrong type is refused, not converted:
// "zoomScale": 2 is taken, "zoomScale": "2" is an error.
ImageToolbarFacts factsFromJson(const Json& j) {
    if (!j.is_object()) throw CommandError("image toolbar: the state is a JSON object");
    ImageToolbarFacts f;
    const auto flag = [&](const char* key, bool& field) {
        if (!j.contains(key)) return;
        if (!j[key].is_boolean()) throw CommandError(std::string("image toolbar: ") + key + " is true or false");
        field = j[key].get<bool>();
    };
    const auto number = [&](const char* key, double& field) {
        if (!j.contains(key)) return;
        if (!j[key].is_number()) throw CommandError(std::string("image toolbar: ") + key + " is a number");
        field = j[key].get<double>();
    };
    flag("hasImage", f.hasImage);
    flag("isZoomedToFit", f.isZoomedToFit);
    flag("hasMomentPlaylist", f.hasMomentPlaylist);
    flag("hasSearchNavigation", f.hasSearchNavigation);
    flag("canMoveToTrash", f.canMoveToTrash);
    number("zoomScale", f.zoomScale);
    number("fitScale", f.fitScale);
    if (j.contains("rotationDegrees")) {
        // Stricter than the number check above: the JSON number 90 passes, while 90.0 is held as a
        // floating-point value and is refused.
        if (!j["rotationDegrees"].is_number_integer()) throw CommandError("image toolbar: rotationDegrees is whole");
        f.rotationDegrees = j["rotationDegrees"].get<std::int64_t>();
    }
    return f;
}

int toolbarCommand(Arguments& a) {
    const auto width = a.requiredInt("width");
    // The upper bound also makes the cast to int below lossless.
    if (width <= 0 || width > 100000) throw CommandError("--width is from 1 to 100000");
    const auto facts = factsFromJson(readJsonFile(a.required("state")));
    // Qt chooses its platform plugin while the application object is being built, so this must
    // come before makeFixedLookApplication. Offscreen lets the command run without a display. The
    // state file is read earlier still, so bad input fails before Qt starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = makeFixedLookApplication();
    ImageViewerToolbar toolbar({});
    toolbar.setState(imageToolbarState(facts));
    // The toolbar has to be laid out at the requested width before currentVariant is asked, as the
    // variant shown depends on that width.
    renderWidget(toolbar, QSize(int(width), int(kImageToolbarRowHeight)));
    const int shown = toolbar.currentVariant();
    Json controls = Json::array();
    // A negative index means that no variant is shown. The list of controls then stays an empty
    // array, and variant() is not called with an index it does not have.
    if (shown >= 0) {
        QWidget* variant = toolbar.variant(ImageViewerToolbar::Variant(shown));
        // findChildren searches the whole tree below the variant, so controls inside nested
        // containers are found as well. The containers themselves are dropped by the test in the
        // loop.
        for (QWidget* child : variant->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QSlider*>(child) ||
                                 qobject_cast<QLabel*>(child);
            if (control) controls.push_back(controlJson(child));
        }
    }
    printJson({{"width", width}, {"variant", ImageViewerToolbar::variantName(shown)}, {"controls", controls}});
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("image view-geometry",
                   "The image viewer's geometry: --size W H --occlusion L T --pixel-size W H|none --zoom S "
                   "--rotation D [--immersive]",
                   {"immersive"}, viewGeometryCommand);
TOVRIN_DEV_COMMAND("image keys",
                   "Feed key and state lines to the image viewer's key map over recording commands: --script FILE",
                   {}, keysCommand);
TOVRIN_DEV_COMMAND("image toolbar",
                   "The image viewer's toolbar at a width: --width W --state FILE.json (the variant and its controls)",
                   {}, toolbarCommand);

}  // namespace tovrin::dev

// Named, not anonymous: the tool's sources are compiled in batches.
namespace image_view_shots {

using namespace tovrin;

// A picture with a transparent corner, so the checkerboard shows through.
QImage fixturePicture() {
    // A new QImage holds uninitialised pixels, so the transparent fill has to come before the
    // painting. The alpha format is what lets the corners outside the rounded shape stay
    // see-through.
    QImage picture(480, 320, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(240, 200, 120));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 480, 320), 60, 60);
    painter.fillPath(shape, sky);
    // The hill keeps to the rounded corners, so the picture's own edge never reads as a cut.
    painter.setClipPath(shape);
    painter.setBrush(QColor(40, 90, 50));
    painter.setPen(Qt::NoPen);
    // With radii of 200 and 110 around (140, 300), the ellipse spans x from -60 to 340 and y from
    // 190 to 410, past the left and bottom edges. The clip path trims it to the rounded shape.
    painter.drawEllipse(QPointF(140, 300), 200, 110);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28, QFont::Bold));
    painter.drawText(QRectF(0, 40, 480, 60), Qt::AlignCenter, QStringLiteral("Harbour"));
    return picture;
}

// Holds what a viewer shot leans on. The order of the members matters: services is built from
// folder, and state from services in the constructor body. Destruction runs backwards, so state
// goes before the services it uses and the folder goes after both.
struct ImageShot {
    ImageShot() {
        state = std::make_unique<AppState>(services.inputs);
        file = folder.path() / "Harbour.png";
        // save picks the format from the ".png" ending, and PNG keeps the alpha channel that the
        // transparent corners need.
        fixturePicture().save(QString::fromStdString(file.string()));
    }
    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state;
    ImmersiveOverlayController overlay{std::make_shared<ManualImmersiveOverlayHideScheduler>()};
    std::filesystem::path file;
};

enum class Kind { image, rotated, playMode, unavailable, empty, loading };

// Shows the viewer first, then drives the state underneath it to the wanted kind and lets events
// run before returning. The shot is made in the fixture and not as a local, since the returned
// widget goes on using its state and its overlay. Kind::empty enters neither branch below, so
// nothing is selected.
std::unique_ptr<QWidget> imageViewerShot(ViewFixture& fixture, Kind kind) {
    auto& shot = fixture.make<ImageShot>();
    AppState& state = *shot.state;
    auto viewer = std::make_unique<ImageViewerView>(state, &shot.overlay);
    viewer->resize(900, 600);
    viewer->show();
    const auto model = state.viewers().imageViewerState();
    const auto item = FileItem::placeholder(shot.file, shot.file.filename().string(), false, MediaKind::image, false,
                                            std::nullopt);
    // Runs the event loop in slices of 10 ms until done() holds, for about 8 seconds at the
    // longest. Running out of time raises no error: the shot is then of whatever the viewer has
    // reached.
    const auto wait = [&](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 8000 && !done()) tovrin::awaitEvents(10);
    };
    // Opened as the browser opens a file: the viewer loads the selection itself.
    const auto open = [&](const FileItem& file) {
        state.browserPresentation().setViewerMode(ViewerMode::image);
        state.viewers().setDetachedViewerItem(file);
        state.browserSelection().setSelectedItemID(file.url);
    };
    if (kind == Kind::unavailable) {
        const auto broken = shot.folder.path() / "Broken.png";
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // disk before open selects the file.
        std::ofstream(broken) << "not a picture";
        open(FileItem::placeholder(broken, "Broken.png", false, MediaKind::image, false, std::nullopt));
        wait([&] { return model->errorMessage().has_value(); });
    } else if (kind != Kind::empty) {
        open(item);
        // Rotation, play mode and the loading shot all start from a picture that has arrived, so
        // the changes below wait for it.
        wait([&] { return model->image() != nullptr && !model->isLoading(); });
        if (kind == Kind::rotated) model->rotate(90, 868, 521);
        if (kind == Kind::playMode) {
            model->setImmersive(true);
            shot.overlay.setVisible(true);
        }
        if (kind == Kind::loading) {
            // A model whose decode never ends while the shot lasts: the spinner stays.
            ImageViewerState::Services services;
            // Sleeps up to 1000 times 10 ms, about 10 seconds, against the 50 ms waited below, and
            // then returns no image. It looks at the stop token between sleeps, so a cancelled
            // decode ends after about 10 ms and does not hold up the teardown.
            services.decode = [](const std::filesystem::path&, std::int64_t, const std::shared_ptr<ImageRotationStore>&,
                                 std::stop_token stop) -> std::optional<ImageViewerState::DecodedImage> {
                for (int i = 0; i < 1000 && !stop.stop_requested(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return std::nullopt;
            };
            // The new state shares the memory, rotations and guesses of the loaded one and differs
            // in its decode. From here on model still points to the old state, not to the one on
            // show.
            state.viewers().setImageViewerState(std::make_shared<ImageViewerState>(
                model->presentationMemory(), model->manualRotations(), model->uprightGuesses(), services));
            tovrin::awaitEvents(50);
        }
    }
    viewer->refresh();
    tovrin::awaitEvents(kind == Kind::loading ? 0 : 300);
    viewer->refresh();
    return viewer;
}

// One set of facts serves the four toolbar entries below. Which variant appears is decided by the
// width an entry asks for, 1600, 900, 480 or 300, and not by anything set here.
std::unique_ptr<QWidget> toolbarShot(ViewFixture&, bool rotated) {
    auto toolbar = std::make_unique<ImageViewerToolbar>(ImageViewerControlActions{});
    ImageToolbarFacts facts;
    facts.hasImage = true;
    facts.zoomScale = 1.239;
    facts.fitScale = 0.4;
    facts.isZoomedToFit = false;
    facts.rotationDegrees = rotated ? 90 : 0;
    facts.canMoveToTrash = true;
    toolbar->setState(imageToolbarState(facts));
    return toolbar;
}

// The widget is built inside a lambda because this object is constructed during static
// initialisation, when no application object exists yet and Qt cannot create widgets. The entries
// below follow the same pattern.
const ViewGalleryEntry kImage("viewer.image", "A PNG with transparent corners, fitted on the checkerboard",
                              QSize(900, 600), [](ViewFixture& f) { return imageViewerShot(f, Kind::image); });
const ViewGalleryEntry kRotated("viewer.image.rotated", "The same picture turned a quarter clockwise, 90° shown",
                                QSize(900, 600), [](ViewFixture& f) { return imageViewerShot(f, Kind::rotated); });
const ViewGalleryEntry kPlayMode("viewer.image.play-mode",
                                 "Play mode: the picture on black, back, the control bar and the exit group shown",
                                 QSize(900, 600), [](ViewFixture& f) { return imageViewerShot(f, Kind::playMode); });
const ViewGalleryEntry kUnavailable("viewer.image.unavailable",
                                    "\"Image Unavailable\" with the model's message and its code", QSize(900, 600),
                                    [](ViewFixture& f) { return imageViewerShot(f, Kind::unavailable); });
const ViewGalleryEntry kEmpty("viewer.image.empty", "\"No Image\": nothing chosen", QSize(900, 600),
                              [](ViewFixture& f) { return imageViewerShot(f, Kind::empty); });
const ViewGalleryEntry kLoading("viewer.image.loading", "\"Loading image…\" in place of the previous picture",
                                QSize(900, 600), [](ViewFixture& f) { return imageViewerShot(f, Kind::loading); });
const ViewGalleryEntry kToolbarFull("viewer.image.toolbar.full", "The widest toolbar: titles, slider, readouts",
                                    QSize(1600, 46), [](ViewFixture& f) { return toolbarShot(f, true); });
const ViewGalleryEntry kToolbarMediumSlider("viewer.image.toolbar.medium-slider",
                                            "Icons only with the zoom slider and the Rotation menu", QSize(900, 46),
                                            [](ViewFixture& f) { return toolbarShot(f, true); });
const ViewGalleryEntry kToolbarMedium("viewer.image.toolbar.medium", "Icons only without the slider", QSize(480, 46),
                                      [](ViewFixture& f) { return toolbarShot(f, true); });
const ViewGalleryEntry kToolbarCompact("viewer.image.toolbar.compact",
                                       "The narrowest: back, previous/next, More Actions, play mode, trash",
                                       QSize(300, 46), [](ViewFixture& f) { return toolbarShot(f, false); });

}  // namespace image_view_shots
