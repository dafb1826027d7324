// The main window's chrome from outside, without a window:
//
//   tovrin-dev window chrome-sim --script FILE
//       drives the real play-mode chrome over a fake window, a line at a time
//       (attach, detach, update ACTIVE REVEALED, turn, sheet begin|end,
//       full-screen enter|exit, toolbar none|shown|hidden; "#" starts a
//       comment) and prints, as one step per line, the window's state, the applies
//       that ran, what the overlay controller was told and the new toolbar
//       diagnostics entries;
//   tovrin-dev window escape --situation FILE.json
//       prints the situation the Esc step makes of the facts in the file, the
//       action the Escape policy chooses and what the step calls.
//
// JSON out; a bad line or file exits 1 naming it.
#include "command_registry.h"
#include "core_application.h"
#include "escape_key_names.h"

#include "Tovrin/mediaviewers/viewer_host_position.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/windowchrome/windowchrome.h"

#include <fstream>
#include <sstream>

using namespace tovrin;

// Named, not anonymous: the tool's sources are compiled in batches.
namespace window_command {

using tovrin::dev::CommandError;

// Combines two sources: step holds what happened while the line ran, and sim holds the state as it
// is now. It must therefore be called after that line's run and before the next one, or the two
// would describe different moments.
Json chromeStepJson(int number, const std::string& line, const PlayModeChromeSimulationStep& step,
                    PlayModeChromeSimulation& sim) {
    FakePlayModeWindow& window = sim.window();
    const VisualPlayModeWindowChromeAdapter& adapter = sim.adapter();
    const QRect frame = window.frame();
    Json reports = Json::array();
    // Kept as a list in the order of the reports, so a line that causes several shows each one;
    // the overlay's own flags further down show only the state they ended in.
    for (const auto& [on, preserve] : step.fullScreenReports) reports.push_back({{"nativeFullScreen", on}, {"preserveImmersiveLayout", preserve}});
    Json baseline = nullptr;
    // With no baseline held, the value stays null. Otherwise the fields the adapter declares
    // unsupported are listed beside it, so a reader can tell them from ones merely left out.
    if (adapter.baseline()) {
        Json unsupported = Json::array();
        for (std::string_view field : VisualPlayModeWindowChromeAdapter::kUnsupportedBaselineFields)
            unsupported.push_back(std::string(field));
        baseline = {{"toolbarVisible", adapter.baseline()->toolbarVisible}, {"unsupported", unsupported}};
    }
    // "text" is the line as written, including any comment, although only the part before "#" was
    // run. For the toolbar, "none" is decided before visibility is asked.
    return {{"line", number},
            {"text", line},
            {"window",
             {{"toolbar", !window.hasToolbar() ? "none" : window.isToolbarVisible() ? "shown" : "hidden"},
              {"fullScreen", window.isFullScreen()},
              {"sheet", window.hasAttachedSheet()},
              {"frame", {frame.x(), frame.y(), frame.width(), frame.height()}},
              {"changes", step.changes}}},
            {"adapter",
             {{"attached", adapter.window() != nullptr},
              {"active", adapter.isActive()},
              {"revealed", adapter.isRevealed()},
              {"nativeFullScreen", adapter.isNativeFullScreen()},
              {"fullScreenSettled", adapter.isFullScreenSettled()},
              {"baseline", baseline},
              {"applyPending", adapter.isApplyPending()}}},
            {"appliesRun", step.appliesRun},
            {"overlay",
             {{"attached", sim.overlay().attachedWindow() != nullptr},
              {"nativeFullScreen", sim.overlay().isNativeFullScreen()},
              {"preservesImmersiveLayout", sim.overlay().preservesImmersiveLayoutDuringNativeFullScreen()},
              {"told", reports}}},
            {"entries", step.entries}};
}

// One simulation runs the whole script, so each line acts on the state the earlier ones left.
// Steps are collected and printed at the end; a bad line therefore yields its error and none of
// the steps before it.
int chromeSim(dev::Arguments& a) {
    const std::string path = a.required("script");
    std::ifstream in(path);
    if (!in) throw CommandError("cannot read " + path);
    dev::ensureCoreApplication();
    PlayModeChromeSimulation sim;
    Json steps = Json::array();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Without a "#", find gives npos and substr keeps the whole line. "turn # again" runs as
        // "turn ".
        const std::string text = line.substr(0, line.find('#'));
        // "\r" is included because getline strips only "\n"; otherwise an empty line of a CRLF
        // file would count as a command.
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        PlayModeChromeSimulationStep step;
        try {
            step = sim.run(text);
        } catch (const PlayModeChromeScriptError& e) {
            // Puts the script's path and line number in front of the message, in the form
            // "demo.txt:3: ...".
            throw CommandError(path + ":" + std::to_string(number) + ": " + e.what());
        }
        steps.push_back(chromeStepJson(number, line, step, sim));
    }
    dev::printJson({{"steps", steps}});
    return 0;
}

// The spellings accepted for "focus". The extent is written out and has to equal the number of
// rows: too small does not compile, and too large leaves a row whose name is a null pointer.
constexpr std::array<std::pair<WindowEscapeFocus, const char*>, 4> kFocusNames{{
    {WindowEscapeFocus::none, "none"},
    {WindowEscapeFocus::browserSearchEmpty, "browserSearchEmpty"},
    {WindowEscapeFocus::browserSearchWithText, "browserSearchWithText"},
    {WindowEscapeFocus::otherText, "otherText"},
}};

// Looks a string up in a name table. An absent or null key gives the fallback, but a wrong type or
// an unknown name is an error, so a misspelling never passes as the default. Matching is exact:
// "none" is found, "None" is refused.
template <typename E, std::size_t N>
E namedValue(const Json& object, const char* key, const std::array<std::pair<E, const char*>, N>& names, E fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw CommandError(std::string("\"") + key + "\" must be a string");
    for (const auto& [value, name] : names)
        if (*it == name) return value;
    throw CommandError(std::string("unknown ") + key + " \"" + it->get<std::string>() + "\"");
}

// Absent and null both mean false, so a situation file need only list the facts that hold. Nothing
// is converted: 1 and "true" are refused.
bool factFlag(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return false;
    if (!it->is_boolean()) throw CommandError(std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

// Must list every key decodeFacts reads. One that is read but not listed is refused before it is
// reached, and one that is listed but not read would be accepted without effect.
const std::set<std::string> kFactKeys{
    "isFindBarPresented", "hasSheetOrModal",  "focus",          "dismissiblePane",          "viewerMode",
    "isImmersive",        "isMomentWatchDestination", "hasMomentSelection", "isTagMomentsSearchActive",
    "showsTranscriptMatches", "hasSearchMatchSelection", "selectedItemCount", "hasTagFilter"};

WindowEscapeFacts decodeFacts(const Json& object) {
    // Checked first because the loop and the lookups would let an empty array through as a
    // situation with every fact at its default.
    if (!object.is_object()) throw CommandError("the situation must be a JSON object");
    // Refuses misspelt keys, which would otherwise count as absent and quietly change the
    // decision.
    for (const auto& [key, value] : object.items())
        if (!kFactKeys.contains(key)) throw CommandError("unknown key \"" + key + "\"");
    WindowEscapeFacts f;
    f.isFindBarPresented = factFlag(object, "isFindBarPresented");
    f.hasSheetOrModal = factFlag(object, "hasSheetOrModal");
    f.focus = namedValue(object, "focus", kFocusNames, WindowEscapeFocus::none);
    // The guard keeps the optional pane empty for an absent or null key. Calling namedValue
    // directly would set it to the fallback, library; behind the guard that fallback is never
    // used.
    if (auto it = object.find("dismissiblePane"); it != object.end() && !it->is_null())
        f.dismissiblePane = namedValue(object, "dismissiblePane", dev::kEscapeKeyOverlayPaneNames, EscapeKeyOverlayPane::library);
    if (auto it = object.find("viewerMode"); it != object.end() && !it->is_null()) {
        if (!it->is_string()) throw CommandError("\"viewerMode\" must be a string");
        // An absent or null mode skips this and leaves the field as WindowEscapeFacts initialises
        // it.
        const auto mode = viewerModeFromName(it->get<std::string>());
        if (!mode) throw CommandError("unknown viewerMode \"" + it->get<std::string>() + "\"");
        f.viewerMode = *mode;
    }
    f.isImmersive = factFlag(object, "isImmersive");
    f.isMomentWatchDestination = factFlag(object, "isMomentWatchDestination");
    f.hasMomentSelection = factFlag(object, "hasMomentSelection");
    f.isTagMomentsSearchActive = factFlag(object, "isTagMomentsSearchActive");
    f.showsTranscriptMatches = factFlag(object, "showsTranscriptMatches");
    f.hasSearchMatchSelection = factFlag(object, "hasSearchMatchSelection");
    f.hasTagFilter = factFlag(object, "hasTagFilter");
    if (auto it = object.find("selectedItemCount"); it != object.end() && !it->is_null()) {
        // The JSON parser stores non-negative integers as unsigned, so 2 is accepted while -1 and
        // 2.0 are refused.
        if (!it->is_number_unsigned()) throw CommandError("\"selectedItemCount\" must be a count");
        f.selectedItemCount = it->get<std::size_t>();
    }
    return f;
}

Json situationJson(const EscapeKeySituation& s) {
    using namespace tovrin::dev;
    // Panes are named from the same table decodeFacts reads, so a pane prints under the spelling
    // the file used. No pane prints as null.
    return {{"presentsModal", s.presentsModal},
            {"responder", escapeKeyName(kEscapeKeyResponderNames, s.responder)},
            {"overlayPane", s.overlayPane ? Json(escapeKeyName(kEscapeKeyOverlayPaneNames, *s.overlayPane)) : Json(nullptr)},
            {"context",
             {{"kind", escapeKeyName(kEscapeKeyContextKindNames, s.context.kind)},
              {"isImmersive", s.context.isImmersive},
              {"hasSelection", s.context.hasSelection},
              {"hasMultipleSelection", s.context.hasMultipleSelection},
              {"hasDismissibleFilter", s.context.hasDismissibleFilter}}}};
}

// Works on the facts alone, with no window or application. The printed situation is derived
// separately from the same facts as the decision, so it shows what the policy was given even when
// the find bar settles the matter.
int escape(dev::Arguments& a) {
    const WindowEscapeFacts facts = decodeFacts(dev::readJsonFile(a.required("situation")));
    const WindowEscapeDecision decision = decideWindowEscape(facts);
    // An empty name means there is no call to report and prints as null. In the same way "action"
    // prints as null when the find bar is dismissed, whatever decision.action holds.
    const std::string call = windowEscapeCallName(decision);
    dev::printJson({{"situation", situationJson(windowEscapeSituation(facts))},
                    {"dismissesFindBar", decision.dismissesFindBar},
                    {"action", decision.dismissesFindBar ? Json(nullptr) : Json(escapeKeyActionName(decision.action))},
                    {"handled", decision.isHandled()},
                    {"call", call.empty() ? Json(nullptr) : Json(call)}});
    return 0;
}

}  // namespace window_command

TOVRIN_DEV_COMMAND("window chrome-sim",
                   "Drive the play-mode window chrome over a fake window: --script FILE (attach, detach, update A R, "
                   "turn, sheet begin|end, full-screen enter|exit, toolbar none|shown|hidden)",
                   {}, window_command::chromeSim);
TOVRIN_DEV_COMMAND("window escape",
                   "What one Esc does in the main window: --situation FILE.json (the window's and the state's facts)",
                   {}, window_command::escape);
