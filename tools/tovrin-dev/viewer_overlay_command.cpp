// The immersive overlay from outside: a script of pointer moves, exits, pins,
// releases, menus and full-screen toggles with timestamps, played on a manual
// clock and window; the overlay's visibility and pending hide after each step.
//
//   tovrin-dev viewer overlay --script steps.json
//
// Script: {"viewer": {"width": W, "height": H}, "windowActive": true,
//   "steps": [{"at": S, "move": [X, Y]}, {"exit": true}, {"reveal": true},
//             {"pin": "scrub"}, {"release": "scrub"}, {"menu": "begin"|"end"},
//             {"toggleFullScreen": true}, {"nativeFullScreen": B, "preserve": B},
//             {"windowActive": B}, {"reset": true}, {"attach": true}, {"detach": true}]}
// "at" is optional and never goes back; hides due by then run first.
#include "command_registry.h"

#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"

#include <QObject>

#include <string>

namespace tovrin::dev {
namespace {

using Pin = ImmersiveOverlayController::PinReason;

// Reads a script value as a double; JSON integers pass as well as fractions. `where` is the
// field's place in the script and opens the error, so a text under "at" in the third step gives
// "steps[2].at must be a number".
double number(const Json& value, const std::string& where) {
    if (!value.is_number()) throw CommandError(where + " must be a number");
    return value.get<double>();
}

// Only JSON true and false pass; 0, 1 or "true" in quotes throw instead of being converted.
bool boolean(const Json& value, const std::string& where) {
    if (!value.is_boolean()) throw CommandError(where + " must be true or false");
    return value.get<bool>();
}

// A value that is not a string and a string that names no pin reason both end as nullopt, so one
// check and one message cover them.
Pin reason(const Json& value, const std::string& where) {
    const auto reason = value.is_string() ? pinReasonFromName(value.get<std::string>()) : std::nullopt;
    if (!reason)
        throw CommandError(where + " must be one of pointer, focus, drag, menu, scrub, nativeControl");
    return *reason;
}

// Takes a snapshot after a step and changes nothing. It asks three objects: the scheduler for the
// time and the pending hide, the overlay for its own state, and the window for its full-screen
// state. "nativeFullScreen" is the overlay's view and "windowFullScreen" the window's, so the
// output shows it when the two differ.
Json overlayJson(const ImmersiveOverlayController& overlay, const ManualImmersiveOverlayHideScheduler& scheduler,
                 const ManualImmersiveOverlayWindowSystem& window) {
    Json pins = Json::array();
    for (Pin pin : overlay.pinReasons()) pins.push_back(std::string(pinReasonName(pin)));
    const auto due = scheduler.pendingDueTime();
    // The time comes from the scheduler's clock, not from the step, so a step without "at" reports
    // the time the clock already had.
    return {{"at", scheduler.now()},
            {"visible", overlay.isVisible()},
            {"pendingHideAt", due ? Json(*due) : Json(nullptr)},
            {"pins", pins},
            {"pointerArmed", overlay.isPointerArmed()},
            {"nativeFullScreen", overlay.isNativeFullScreen()},
            {"preservesImmersiveLayout", overlay.preservesImmersiveLayoutDuringNativeFullScreen()},
            {"windowFullScreen", window.isFullScreen()},
            {"attached", overlay.attachedWindow() != nullptr}};
}

// Runs one step's action; its name for the output.
std::string runStep(const Json& step, const std::string& where, ImmersiveOverlayController& overlay,
                    ManualImmersiveOverlayWindowSystem& window, QObject& windowObject, QSizeF viewer) {
    // Holds the name to return and also marks that an action was already found in this step.
    std::string action;
    // Actions run as the keys are met, so when a step has two, the first has already run when the
    // second throws. The exception leaves the command before anything is printed.
    for (const auto& [key, value] : step.items()) {
        // "at" was consumed by the caller and "preserve" is read with "nativeFullScreen". Without
        // this skip, {"at": 2, "exit": true} would count as two actions.
        if (key == "at" || key == "preserve") continue;
        if (!action.empty()) throw CommandError(where + " has two actions, \"" + action + "\" and \"" + key + "\"");
        action = key;
        const std::string field = where + "." + key;
        if (key == "move") {
            if (!value.is_array() || value.size() != 2) throw CommandError(field + " must be [x, y]");
            overlay.pointerMoved({number(value[0], field + "[0]"), number(value[1], field + "[1]")}, viewer);
        } else if (key == "exit") {
            // The key alone triggers the action and its value is not read; the same holds for
            // "reveal", "toggleFullScreen", "reset", "attach" and "detach".
            overlay.pointerExited();
        } else if (key == "reveal") {
            overlay.reveal();
        } else if (key == "pin" || key == "release") {
            // One call serves both keys: the comparison is true for "pin" and false for "release".
            overlay.setPinned(reason(value, field), key == "pin");
        } else if (key == "menu") {
            // Menus are driven through the manual window, not by a call on the overlay. A value
            // that is not a string equals neither word and so reaches the error as well.
            if (value == "begin")
                window.beginMenu();
            else if (value == "end")
                window.endMenu();
            else
                throw CommandError(field + " must be \"begin\" or \"end\"");
        } else if (key == "toggleFullScreen") {
            overlay.toggleNativeFullScreen();
        } else if (key == "nativeFullScreen") {
            // A missing "preserve" means false. The contains() test must come first, because
            // operator[] on a const Json requires the key to exist.
            overlay.setNativeFullScreen(boolean(value, field),
                                        step.contains("preserve") && boolean(step["preserve"], where + ".preserve"));
        } else if (key == "windowActive") {
            window.setActive(boolean(value, field));
        } else if (key == "reset") {
            overlay.reset();
        } else if (key == "attach") {
            overlay.attach(&windowObject);
        } else if (key == "detach") {
            // The same object that overlayCommand attached before the first step, so a script can
            // detach at once and attach again later.
            overlay.detach(&windowObject);
        } else {
            throw CommandError(where + " has an unknown action \"" + key + "\"");
        }
    }
    // A step with no action key, such as {"at": 5}, only moves the clock; this is how a script
    // lets a pending hide fall due.
    if (action.empty()) action = "wait";
    return action;
}

// Checks the viewer size and the window state first, then checks and plays the steps one by one.
// The results are collected and printed once at the end, so a bad step anywhere yields an error
// and no partial list.
int overlayCommand(Arguments& a) {
    const std::string path = a.required("script");
    const Json script = readJsonFile(path);
    // Points into `script`, which must outlive it. A bare list is taken as the steps themselves,
    // with the default viewer and an active window; an object redirects the pointer to its
    // "steps".
    const Json* steps = &script;
    QSizeF viewer(800, 600);
    bool active = true;
    if (script.is_object()) {
        if (!script.contains("steps")) throw CommandError(path + ": no \"steps\"");
        steps = &script["steps"];
        if (script.contains("viewer")) {
            const Json& size = script["viewer"];
            if (!size.is_object()) throw CommandError(path + ": \"viewer\" must be {\"width\", \"height\"}");
            // Each side has its own default, so {"viewer": {"width": 1024}} gives 1024 x 600.
            viewer = QSizeF(number(size.value("width", Json(800)), "viewer.width"),
                            number(size.value("height", Json(600)), "viewer.height"));
            if (viewer.width() <= 0 || viewer.height() <= 0) throw CommandError("the viewer's size must be positive");
        }
        if (script.contains("windowActive")) active = boolean(script["windowActive"], "windowActive");
    }
    if (!steps->is_array()) throw CommandError(path + ": the steps must be a list");

    // The command keeps its own pointers to both drivers after handing them to the controller,
    // since it moves the clock, sends menu and activity changes and reads the state back through
    // them.
    auto scheduler = std::make_shared<ManualImmersiveOverlayHideScheduler>();
    auto window = std::make_shared<ManualImmersiveOverlayWindowSystem>();
    // Set before the controller gets the window system, so the overlay starts with the script's
    // activity state and sees no change of it at the start.
    window->setActive(active);
    ImmersiveOverlayController overlay(scheduler);
    overlay.setWindowSystem(window);
    QObject windowObject;
    overlay.attach(&windowObject);

    Json out = Json::array();
    for (size_t i = 0; i < steps->size(); ++i) {
        const Json& step = (*steps)[i];
        const std::string where = "steps[" + std::to_string(i) + "]";
        if (!step.is_object()) throw CommandError(where + " must be an object");
        if (step.contains("at")) {
            const double at = number(step["at"], where + ".at");
            // Equal times are allowed, so several steps can share one moment. After a step at 2,
            // another at 2 passes and one at 1.5 throws.
            if (at < scheduler->now())
                throw CommandError(where + ".at goes back in time (" + std::to_string(at) + " < " +
                                   std::to_string(scheduler->now()) + ")");
            // Must come before runStep: with the order reversed, a move at 5 would meet an overlay
            // whose hide, due at 3, had not yet run.
            scheduler->advanceTo(at);
        }
        const std::string action = runStep(step, where, overlay, *window, windowObject, viewer);
        Json line = overlayJson(overlay, *scheduler, *window);
        line["step"] = i;
        line["action"] = action;
        out.push_back(line);
    }
    printJson({{"viewer", {{"width", viewer.width()}, {"height", viewer.height()}}}, {"steps", out}});
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("viewer overlay",
                   "Play pointer moves, exits, pins, releases, menus and full-screen toggles with timestamps on the "
                   "immersive overlay over a manual clock: --script FILE.json (visibility and pending hide per step)",
                   {}, overlayCommand);

}  // namespace tovrin::dev
