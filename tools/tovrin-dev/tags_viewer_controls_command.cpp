// The tag controls of viewers and browser items, from the command line:
//
//   tags viewer-menu --time T [--pending P [--same-file|--other-file]]
//       the rows a viewer's menu gets at the playhead T (title, identifier,
//       enabled), with a Moment start pending at P for the open file (the
//       default) or for another one; and the pending card's text.
//   tags badge BADGE.json [--overlay]
//       the browser badge of {"identity": [names], "rangeCount": n} (or
//       null for an item without one): text, tool tip, hidden and colours,
//       inline or over a thumbnail.
#include "command_registry.h"
#include "core_application.h"
#include "fixed_look_application.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/tags/tags_ui/pending_tag_range_badge.h"
#include "Tovrin/tags/tags_ui/tag_badge_painter.h"
#include "Tovrin/tags/tags_ui/tag_range_menu_items.h"

#include <QApplication>

#include <cmath>

using namespace tovrin;
using namespace tovrin::dev;

namespace tags_viewer_controls {

// Both commands feed made-up input to the code that the tag controls use and print what it
// decides, without showing a window. The menu command puts a pending start into a temporary app
// state, then asks for the rows and the card text at the given playhead. The badge command checks
// a JSON document, hands it to a presenter and resolves the presenter's colour roles against a
// design snapshot. Input mistakes are thrown as CommandError before any result is printed.
double finiteSeconds(const Arguments& a, const char* name) {
    const std::optional<double> value = a.optionalDouble(name);
    if (!value) throw CommandError(std::string("--") + name + " takes seconds");
    if (!std::isfinite(*value)) throw CommandError(std::string("--") + name + " must be a finite number of seconds");
    return *value;
}

// HexArgb puts alpha first: black with an alpha of 128 gives "#80000000", and "alpha" repeats it
// as a fraction of about 0.502.
Json colourJson(const QColor& colour) {
    return {{"hex", colour.name(QColor::HexArgb).toStdString()}, {"alpha", colour.alphaF()}};
}

// Missing keys keep the defaults of FileTagBadge, so {} is accepted as a badge. A null document
// has to be handled by the caller, since it is not an object and is rejected here.
FileTagBadge readBadge(const Json& document, const std::string& path) {
    if (!document.is_object()) throw CommandError(path + ": a badge is an object or null");
    FileTagBadge badge;
    // The contains test must come first: operator[] on a const Json does not insert, and reading a
    // missing key through it is undefined.
    if (document.contains("identity")) {
        const Json& names = document["identity"];
        if (!names.is_array()) throw CommandError(path + ": \"identity\" must be an array of names");
        for (const Json& name : names) {
            if (!name.is_string()) throw CommandError(path + ": \"identity\" must be an array of names");
            badge.identity.push_back(name.get<std::string>());
        }
    }
    if (document.contains("rangeCount")) {
        // The type test guards the get after it. A count of 2 passes, while -1, "2" and 2.0 are
        // refused, the last because it is parsed as a floating-point number.
        if (!document["rangeCount"].is_number_integer() || document["rangeCount"].get<std::int64_t>() < 0)
            throw CommandError(path + ": \"rangeCount\" must be a whole number of 0 or more");
        badge.rangeCount = document["rangeCount"].get<std::int64_t>();
    }
    return badge;
}

}  // namespace tags_viewer_controls

TOVRIN_DEV_COMMAND("tags viewer-menu",
                   "The tag rows of a viewer's menu at a playhead: --time T [--pending P [--same-file|--other-file]]",
                   {"same-file", "other-file"}, [](Arguments& a) {
    using namespace tags_viewer_controls;
    ensureCoreApplication();
    // These flags only say which file the pending start belongs to, so they exclude each other,
    // and either one without --pending is refused below.
    if (a.has("same-file") && a.has("other-file")) throw CommandError("--same-file and --other-file exclude each other");
    const std::optional<double> t = a.optionalDouble("time");
    if (!t) throw CommandError("--time takes seconds");
    std::optional<double> pending;
    if (a.has("pending")) pending = finiteSeconds(a, "pending");
    else if (a.has("same-file") || a.has("other-file")) throw CommandError("--same-file and --other-file need --pending");

    test::TemporaryAppState temporary;
    AppStateAreas& state = *temporary.state;
    // Only the path matters here; no clip is written to the temporary folder by this command.
    const std::filesystem::path media = temporary.folder.path() / "clip.mov";
    // --same-file merely spells out the default. With --other-file the start is stored under
    // "other.mov" while the menu is still built for "clip.mov".
    if (pending)
        state.tags().setPendingTagRangeStart(
            PendingTagRangeStart{a.has("other-file") ? temporary.folder.path() / "other.mov" : media, *pending});
    int pauses = 0;
    Json items = Json::array();
    for (const TagRangeMenuItem& item : tagRangeMenuItems({state.tags(), state.services().userTags(), media, *t, std::nullopt, [&] { ++pauses; }}))
        items.push_back({{"title", item.title},
                         {"identifier", item.identifier.empty() ? Json(nullptr) : Json(item.identifier)},
                         {"enabled", item.isEnabled}});
    // The lookup uses the open file's path, so a start stored for another file is asked about as
    // the viewer of "clip.mov" would ask. No value prints a null card.
    const std::optional<double> shown = state.tags().pendingTagRangeStartSeconds(media);
    printJson({{"items", items},
               {"pendingCard", shown ? Json(pendingTagRangeBadgeText(*shown, CommandShortcutPolicy::tagMoment))
                                     : Json(nullptr)}});
    return 0;
});

TOVRIN_DEV_COMMAND("tags badge", "A browser item's tag badge: text, tool tip, hidden and colours (BADGE.json [--overlay])",
                   {"overlay"}, [](Arguments& a) {
    using namespace tags_viewer_controls;
    const std::string path = a.positional(1, "tags badge BADGE.json [--overlay]")[0];
    const Json document = readJsonFile(path);
    // null and {} are different inputs: null configures the presenter with no badge, {} with a
    // badge that has no names and the default count.
    const std::optional<FileTagBadge> badge =
        document.is_null() ? std::nullopt : std::optional<FileTagBadge>(readBadge(document, path));
    // Qt reads this variable when the application object is constructed, so it has to be set
    // before the next line. A platform chosen by the caller is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto app = makeFixedLookApplication();  // the snapshot's fonts need one
    TagBadgePresenter presenter(a.has("overlay"));
    presenter.configure(badge);
    // The default context is used in place of a widget's, because this command creates no widget
    // to take one from.
    const AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(TovrinDesignContext{});
    printJson({{"style", presenter.overlay() ? "overlay" : "inline"},
               {"hidden", presenter.hidden()},
               {"text", presenter.text().toStdString()},
               {"toolTip", presenter.toolTip().toStdString()},
               {"identifier", presenter.identifier().isEmpty() ? Json(nullptr) : Json(presenter.identifier().toStdString())},
               {"foreground", {{"role", std::string(rawValue(presenter.foregroundRole()))},
                               {"colour", colourJson(presenter.foreground(snapshot))}}},
               {"background", {{"role", std::string(rawValue(presenter.backgroundRole()))},
                               {"alpha", presenter.backgroundAlpha()},
                               {"colour", colourJson(presenter.background(snapshot))}}}});
    return 0;
});
