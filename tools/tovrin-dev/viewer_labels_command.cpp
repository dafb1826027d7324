// `tovrin-dev viewer labels --skip S --volume V [--muted]`: the skip
// buttons' help texts and symbols for an interval, the volume control's
// symbol, labels, help texts and spoken percent, and the shared viewer
// buttons' titles, symbols, identifiers and help texts. Also the views
// "viewer.chrome" and "viewer.moment-playlist" of `ui shot`.
#include "Tovrin/appstate/window/window_state.h"
#include "command_registry.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/viewerchrome/moment_playlist_bar_text.h"
#include "Tovrin/viewerchrome/transport_labels.h"
#include "Tovrin/viewerchrome/viewer_chrome_labels.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/moment_playlist_bar.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_volume_control.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace tovrin;
using namespace tovrin::dev;

// Named, not anonymous: the tool's sources are compiled in batches.
namespace viewer_labels_dev {

// toStdString gives UTF-8, the encoding JSON text needs, so quotes and signs outside ASCII
// survive.
Json text(const QString& value) { return value.toStdString(); }
// A string cannot be built from a null pointer, so a control without an identifier has to be
// caught here and written as null.
Json orNull(const char* identifier) { return identifier ? Json(identifier) : Json(nullptr); }

// A help text of none is the viewer's to pass.
Json button(const char* control, const char* title, const char* symbol, const char* identifier, const std::optional<QString>& help,
            const std::optional<QString>& accessibilityLabel = std::nullopt) {
    // The keys are the same for each button, with null where there is no value, so a reader can
    // tell "has none" from a misspelt key. The title and symbol are not tested and must not be
    // null pointers.
    return {{"control", control},
            {"title", title},
            {"symbol", symbol},
            {"identifier", orNull(identifier)},
            {"help", help ? text(*help) : Json(nullptr)},
            {"accessibilityLabel", accessibilityLabel ? text(*accessibilityLabel) : Json(nullptr)}};
}

// The texts and symbols are asked for with the seconds as given, not with the whole number. An
// interval that has no whole number of seconds therefore prints null for it but still shows which
// help text and symbol the buttons fall back on.
Json skipJson(double seconds) {
    const auto whole = skipWholeSeconds(seconds);
    // JSON has no way to write infinity or NaN, so such an interval is printed as null.
    return {{"seconds", std::isfinite(seconds) ? Json(seconds) : Json(nullptr)},
            {"wholeSeconds", whole ? Json(*whole) : Json(nullptr)},
            {"back", {{"help", text(skipBackHelpText(seconds))}, {"symbol", skipBackSymbolName(seconds)}}},
            {"forward", {{"help", text(skipForwardHelpText(seconds))}, {"symbol", skipForwardSymbolName(seconds)}}}};
}

// Muting changes only the "isMuted" and "mute" entries. The slider's position, percent and spoken
// value are worked out from the volume alone, so a muted control still reports the level it will
// return to.
Json volumeJson(float volume, bool muted) {
    namespace V = ViewerVolumeLabels;
    // Prints the volume as the control shows it, not the argument. The slider's position below
    // starts from the same number: a shown volume of 0.5 gives half of the steps, rounded to the
    // nearest whole one.
    return {{"volume", V::shownVolume(volume)},
            {"isMuted", muted},
            {"mute",
             {{"identifier", InteractionID::Viewer::mute},
              {"symbol", std::string(V::speakerSymbolName(volume, muted))},
              {"accessibilityLabel", text(V::muteLabel(muted))},
              {"help", text(viewerMuteShortcutHelp(muted))}}},
            {"slider",
             {{"identifier", InteractionID::Viewer::volume},
              {"accessibilityLabel", V::volumeLabel},
              {"help", V::volumeLabel},
              {"position", std::lround(V::shownVolume(volume) * ViewerVolumeControl::kSliderSteps)},
              {"steps", ViewerVolumeControl::kSliderSteps},
              {"percent", V::wholePercent(volume)},
              {"accessibilityValue", text(V::spokenValue(volume))}}}};
}

// Built from the label constants and functions alone, with no widget made. The transcript toggle
// is listed twice, once for each state, because its help and accessibility label change with it.
// The two back buttons share an identifier and differ in help: the first leaves it to the viewer.
Json buttonsJson() {
    namespace B = ViewerButtonLabels;
    // The accessibility label of both back buttons, converted once because button() takes that
    // argument as a QString while the title is a plain C string.
    const QString back = QString::fromLatin1(B::backTitle);
    return Json::array({
        button("ViewerBackButton", B::backTitle, B::backSymbol, InteractionID::Viewer::back, {}, back),
        button("ImmersiveBackButton", B::backTitle, B::backSymbol, InteractionID::Viewer::back, viewerBackShortcutHelp(), back),
        button("ViewerFitButton", B::fitTitle, B::fitSymbol, InteractionID::Viewer::fit, viewerFitShortcutHelp()),
        button("ViewerActualSizeButton", B::actualSizeTitle, B::actualSizeSymbol, InteractionID::Viewer::actualSize,
               viewerActualSizeShortcutHelp()),
        button("ViewerTrashButton", B::trashTitle, B::trashSymbol, nullptr, QString::fromLatin1(B::trashTitle)),
        button("ViewerTranscriptToggleButton", B::transcriptTitle, B::transcriptSymbol, nullptr,
               viewerTranscriptShortcutHelp(false), B::transcriptToggleLabel(false)),
        button("ViewerTranscriptToggleButton", B::transcriptTitle, B::transcriptSymbol, nullptr,
               viewerTranscriptShortcutHelp(true), B::transcriptToggleLabel(true)),
        button("ViewerNavigationButtons", B::previousTitle, B::previousSymbol, InteractionID::Viewer::previous, {}),
        button("ViewerNavigationButtons", B::nextTitle, B::nextSymbol, InteractionID::Viewer::next, {}),
    });
}

// Narrowed without leaving float's range: past it is an infinity.
float narrowed(double value) {
    // Casting a finite double beyond float's range is undefined behaviour in C++, so it is caught
    // first: 1e39 becomes infinity and -1e39 minus infinity. NaN and the infinities fail the
    // isfinite test and go through the cast, which keeps them.
    if (std::isfinite(value) && std::abs(value) > std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// All the arguments are checked before anything is printed, so a wrong call ends in an error
// without partial JSON.
int labelsCommand(Arguments& args) {
    if (!args.positional().empty()) throw CommandError("usage: viewer labels --skip S --volume V [--muted]");
    const auto skip = args.optionalDouble("skip");
    const auto volume = args.optionalDouble("volume");
    // Tests whether the option was given, not its value, so --skip 0 is accepted and shows the
    // labels for an interval of zero.
    if (!skip) throw CommandError("viewer labels needs --skip S (seconds)");
    // The range in the message is a hint and is not enforced here. A volume outside it goes on to
    // the label functions, and the output shows what they make of it.
    if (!volume) throw CommandError("viewer labels needs --volume V (0 to 1)");
    const bool muted = args.has("muted");
    printJson({{"skip", skipJson(*skip)},
               {"volume", volumeJson(narrowed(*volume), muted)},
               {"buttons", buttonsJson()}});
    return 0;
}

// "muted" is listed separately because it is a switch with no value, unlike --skip and --volume.
TOVRIN_DEV_COMMAND("viewer labels",
                   "The skip labels, the volume control's symbol, labels and spoken percent, and the viewer buttons' "
                   "texts: --skip S --volume V [--muted]",
                   {"muted"}, labelsCommand);

// ---- The views ui shot draws

// A dark stand-in for the picture the chrome sits over.
QWidget* picture(QWidget* parent, int height) {
    auto* surface = new QWidget(parent);
    // A plain child widget leaves its background to its parent; with this set, Qt fills it with
    // the palette's Window colour, the one changed below.
    surface->setAutoFillBackground(true);
    // palette() gives a read-only reference, so a copy is changed and set back.
    QPalette palette = surface->palette();
    palette.setColor(QPalette::Window, QColor(38, 44, 52));
    surface->setPalette(palette);
    // Only the height is fixed; the width follows the page's layout.
    surface->setFixedHeight(height);
    return surface;
}

// Callers fetch the layout back with a static_cast to QHBoxLayout. Changing the layout's type here
// means changing those casts too, since the compiler would not notice.
QWidget* bar(QWidget* parent) {
    auto* row = new QWidget(parent);
    tovrinBackground(row, TovrinColorRole::window);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(8);
    return row;
}

// A skip button as the transport bars make it: its symbol, titled by its help text here so the shot shows it.
ViewerSymbolButton* skipButton(double seconds, bool forward, QWidget* parent) {
    // One flag chooses both the help text and the symbol, so the two cannot point in different
    // directions. The same seconds go to both.
    auto* button = new ViewerSymbolButton(forward ? skipForwardHelpText(seconds) : skipBackHelpText(seconds),
                                          forward ? skipForwardSymbolName(seconds) : skipBackSymbolName(seconds), {},
                                          parent);
    button->setToolTip(button->text());
    return button;
}

// Each widget gets a parent within the page, so the returned pointer owns the whole tree. The
// temporary state belongs to the fixture instead, because the transcript toggle is built on its
// window state.
std::unique_ptr<QWidget> chromeView(ViewFixture& fixture) {
    AppStateAreas& state = *fixture.make<test::TemporaryAppState>().state;
    // Set before the toggle is made, so that the toggle finds the sidebar shown from the start.
    state.window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::shown);
    auto page = std::make_unique<QWidget>();
    tovrinBackground(page.get(), TovrinColorRole::window);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The viewer's top bar: back with its title, previous and next, fit,
    // actual size, trash (disabled: nothing to trash) and the transcript toggle (shown).
    auto* top = bar(page.get());
    auto* topRow = static_cast<QHBoxLayout*>(top->layout());
    topRow->addWidget(new ViewerBackButton(false, viewerBackShortcutHelp(), {}, top));
    topRow->addWidget(new ViewerNavigationButtons(4, "Previous Item", "Next Item", {}, {}, top));
    topRow->addStretch(1);
    topRow->addWidget(new ViewerFitButton({}, top));
    topRow->addWidget(new ViewerActualSizeButton({}, top));
    topRow->addWidget(new ViewerTrashButton(false, {}, top));
    topRow->addWidget(new ViewerTranscriptToggleButton(state.window(), true, top));
    column->addWidget(top);

    // The picture with the immersive back button floating over it.
    auto* surface = picture(page.get(), 150);
    // The pointer is dropped on purpose: the surface is the parent and deletes the button. It is
    // added to no layout, since a layout would give it a place of its own instead of letting it
    // lie over the picture.
    new ImmersiveBackButton({}, {}, surface);
    column->addWidget(surface);

    // The transport: skip back and forward at 10 s and 15 s, and three volume controls.
    auto* transport = bar(page.get());
    auto* transportRow = static_cast<QHBoxLayout*>(transport->layout());
    transportRow->addWidget(skipButton(10, false, transport));
    transportRow->addWidget(skipButton(15, true, transport));
    transportRow->addStretch(1);
    transportRow->addWidget(new ViewerVolumeControl(0.8f, false, 96, {}, {}, transport));
    transportRow->addWidget(new ViewerVolumeControl(0.3f, false, 96, {}, {}, transport));
    // Muted at 0.6 rather than at 0, to show that muting is separate from the level.
    transportRow->addWidget(new ViewerVolumeControl(0.6f, true, 96, {}, {}, transport));
    column->addWidget(transport);
    return page;
}

// The picture takes 150 of the 240 points in height, and the column has no margins or spacing, so
// 90 are left for the two bars.
const ViewGalleryEntry kChrome("viewer.chrome",
                               "The shared viewer buttons, the immersive back button, skip buttons at 10 s and 15 s "
                               "and the volume control at 80 %, 30 % and muted",
                               QSize(720, 240), chromeView);

std::unique_ptr<QWidget> playlistView(ViewFixture& fixture) {
    AppStateAreas& state = *fixture.make<test::TemporaryAppState>().state;
    // Two files with three Moments between them: 12 to 18 and 40 to 52 in the first, 3 to 9 in the
    // second.
    auto playlist = MomentPlaylist::make({{"/media/Harbour/Interview.mov", {{12, 18}, {40, 52}}},
                                          {"/media/Harbour/Ferry.mov", {{3, 9}}}});
    // Moves from the first Moment to the second, 40 to 52, which is still in the first file. This
    // is done before the state receives the playlist, so the bar is built with the second Moment
    // already current.
    playlist->step(1);
    state.watches().setMomentPlaylist(playlist);
    auto page = std::make_unique<QWidget>();
    tovrinBackground(page.get(), TovrinColorRole::window);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Reads the playlist through the watches state, which is why the playlist is set there first.
    auto* playlistBar = new MomentPlaylistBar(state.watches(), page.get());
    playlistBar->flush();
    column->addWidget(playlistBar);
    column->addWidget(picture(page.get(), 120));
    return page;
}

// Of the 154 points in height the picture takes 120, leaving 34 for the bar. A taller bar needs a
// taller view.
const ViewGalleryEntry kMomentPlaylist("viewer.moment-playlist",
                                       "The Moment playlist bar over a viewer: the second of three Moments, looping",
                                       QSize(640, 154), playlistView);

}  // namespace viewer_labels_dev
