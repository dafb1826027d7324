// The video viewer's key map from outside: key lines and state lines fed to
// the real map over recording commands, per key whether it was consumed
// and the calls it made.
//
//   tovrin-dev video keys --script keys.txt
//
// Lines: "KEY [ctrl] [alt] [meta] [shift]" (a character, or space, tab,
// return, enter, delete, backspace, left, right, up, down, home, end,
// pageup, pagedown, escape) and the state lines "playing yes|no",
// "immersive yes|no", "transcript-focused yes|no", "time S",
// "loaded PATH|none", "tag-store yes|no", "pending-start PATH S|none".
// Blank lines and lines from "#" are skipped; a bad line exits 1.
#include "command_registry.h"
#include "key_script_lines.h"
#include "script_numbers.h"

#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/videoviewer/videoviewer_control/video_viewer_key_map.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <fstream>
#include <map>
#include <sstream>

namespace tovrin::dev {
namespace {

// Writes flags with the same two words that yesNoWord accepts, so reported state can be pasted
// back as a state line.
std::string yesNo(bool value) { return value ? "yes" : "no"; }

// Stands in for the real viewer: the getters answer from plain fields that state lines set, and
// the actions append a JSON entry to calls. Actions that flip a mode also update its field, so a
// later key in the same script sees the result of an earlier one.
class ScriptedKeyCommands final : public VideoKeyCommands {
public:
    bool transcriptFocused = false;
    bool immersive = false;
    bool playing = false;
    double time = 0;
    // No state line sets this; it starts false and changes through setMuted.
    bool muted = false;
    std::optional<std::filesystem::path> loaded;
    bool tagStore = true;
    std::optional<std::pair<std::filesystem::path, double>> pending;
    // Holds the calls of the current key; keysCommand empties it before each key is handled.
    Json calls = Json::array();

    bool isTranscriptKeyboardFocused() const override { return transcriptFocused; }
    bool isImmersive() const override { return immersive; }
    double currentTime() const override { return time; }
    bool isMuted() const override { return muted; }
    std::optional<std::filesystem::path> loadedURL() const override { return loaded; }
    bool hasTagStore() const override { return tagStore; }
    // Path equality is lexical, so "a/./b.mp4" does not match a pending "a/b.mp4".
    bool hasPendingStartOf(const std::filesystem::path& file) const override { return pending && pending->first == file; }

    // Uses the real transcript mapping to decide. A press with no transcript command returns false
    // and leaves no entry in calls.
    bool performTranscriptKey(const VideoKeyPress& press) override {
        const auto command = videoTranscriptKeyCommand(press);
        if (!command) return false;
        // The command is logged as its enum number, so changing the enumerator values changes the
        // output of existing scripts.
        calls.push_back({{"call", "transcript"}, {"command", int(*command)}});
        return true;
    }
    void pinOverlayForFocus() override { call("pinOverlay"); }
    void moveToTrash() override { calls.push_back({{"call", "requestMoveToTrash"}, {"source", "videoViewer"}}); }
    void showPreviousItem() override { call("showPreviousViewerItem"); }
    void showNextItem() override { call("showNextViewerItem"); }
    void togglePlayback() override {
        playing = !playing;
        call("togglePlayback");
    }
    // Leaves time untouched: after "time 10", currentTime() still returns 10 however many seeks
    // are recorded, until another time line.
    void seek(double seconds) override { calls.push_back({{"call", "seek"}, {"seconds", seconds}}); }
    void setMuted(bool value) override {
        muted = value;
        calls.push_back({{"call", "setMuted"}, {"muted", value}});
    }
    void toggleImmersive() override {
        immersive = !immersive;
        call("toggleVideoImmersive");
    }
    void zoomIn() override { call("zoomIn"); }
    void zoomOut() override { call("zoomOut"); }
    void zoomToFit() override { call("zoomToFit"); }
    void zoomToActualSize() override { call("zoomToActualSize"); }
    // Stores the mark as well as logging it, so hasPendingStartOf answers true for this file on
    // the next key.
    void setPendingStart(const std::filesystem::path& file, double seconds) override {
        pending = {file, seconds};
        calls.push_back({{"call", "setPendingTagRangeStart"}, {"url", file.string()}, {"seconds", seconds}});
    }
    // Logs two entries, the progress write before the pause, and clears playing so that the step
    // reports "no".
    void pauseForEndMark() override {
        playing = false;
        calls.push_back({{"call", "recordProgress"}, {"writeNow", true}});
        call("pause");
    }
    // Leaves pending as it was; a script that needs it gone uses "pending-start none".
    void markTagRangeBoundary(const std::filesystem::path& file, double seconds) override {
        calls.push_back({{"call", "markTagRangeBoundary"}, {"url", file.string()}, {"seconds", seconds}});
    }

private:
    void call(const char* name) { calls.push_back({{"call", name}}); }
};

// Return and enter are separate entries because Qt has distinct codes for them, as it does for
// delete and backspace.
const std::map<std::string, int>& namedKeys() {
    static const std::map<std::string, int> keys{
        {"space", Qt::Key_Space},       {"tab", Qt::Key_Tab},       {"return", Qt::Key_Return},
        {"enter", Qt::Key_Enter},       {"delete", Qt::Key_Delete}, {"backspace", Qt::Key_Backspace},
        {"left", Qt::Key_Left},         {"right", Qt::Key_Right},   {"up", Qt::Key_Up},
        {"down", Qt::Key_Down},         {"home", Qt::Key_Home},     {"end", Qt::Key_End},
        {"pageup", Qt::Key_PageUp},     {"pagedown", Qt::Key_PageDown}, {"escape", Qt::Key_Escape}};
    return keys;
}

bool yesNoWord(const std::string& word, const std::string& line) {
    if (word == "yes") return true;
    if (word == "no") return false;
    throw CommandError("video keys: expected yes or no: " + line);
}

// State lines change commands and add nothing to the output; a key line adds one step. Printing
// waits until the whole script has run, so a bad line throws before any JSON is written.
int keysCommand(Arguments& a) {
    const std::string path = a.required("script");
    std::ifstream in(path);
    if (!in) throw CommandError("video keys: cannot read " + path);
    // QGuiApplication takes argc by reference and keeps using argc and argv, so these locals are
    // declared before app and outlive it.
    int argc = 1;
    char program[] = "tovrin-dev";
    char* argv[] = {program, nullptr};
    // Must come before app is constructed, since Qt picks its platform plugin there; offscreen
    // lets the command run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    ScriptedKeyCommands commands;
    Json steps = Json::array();
    forEachKeyScriptLine(in, path, [&](const KeyScriptLine& line) {
        const std::vector<std::string>& w = line.words;
        const std::string& where = line.where;
        const auto& head = w[0];
        // The word count is part of each match, so "playing" alone or "time 5 6" falls through to
        // the key branch and fails there as an unknown line.
        if (head == "playing" && w.size() == 2) commands.playing = yesNoWord(w[1], where);
        else if (head == "immersive" && w.size() == 2) commands.immersive = yesNoWord(w[1], where);
        else if (head == "transcript-focused" && w.size() == 2) commands.transcriptFocused = yesNoWord(w[1], where);
        else if (head == "tag-store" && w.size() == 2) commands.tagStore = yesNoWord(w[1], where);
        else if (head == "time" && w.size() == 2) commands.time = scriptFiniteNumber(w[1], "time");
        else if (head == "loaded" && w.size() == 2)
            commands.loaded = w[1] == "none" ? std::nullopt : std::optional<std::filesystem::path>(w[1]);
        else if (head == "pending-start" && w.size() == 2 && w[1] == "none") commands.pending.reset();
        else if (head == "pending-start" && w.size() == 3)
            commands.pending = std::pair{std::filesystem::path(w[1]), scriptFiniteNumber(w[2], "pending-start")};
        else {
            VideoKeyPress press;
            if (const auto named = namedKeys().find(head); named != namedKeys().end()) {
                press.key = named->second;
                // Space is the one named key that sets text here.
                if (press.key == Qt::Key_Space) press.text = " ";
            } else if (head.size() == 1 && head[0] > ' ' && head[0] < 127) {
                // Qt's letter codes are the uppercase characters, so "a" gives key 65 (Qt::Key_A)
                // while text stays "a".
                press.key = QChar(head[0]).toUpper().unicode();
                press.text = QString(QChar(head[0]));
            } else {
                throw CommandError("video keys: not a key or state line: " + where);
            }
            // Has to run before the shift test below, which reads the modifiers it fills in.
            addModifierWords(press, line, "video keys");
            // "a shift" turns the text into "A"; "1 shift" stays "1", because no keyboard layout
            // is applied. Write the shifted symbol itself to get it as text.
            if (press.modifiers.shift && press.text.size() == 1) press.text = press.text.toUpper();
            commands.calls = Json::array();
            const bool consumed = handleVideoViewerKey(press, commands);
            // The key is echoed without its leading spaces or tabs, and playing, muted and
            // immersive are the values after the key was handled.
            steps.push_back({{"line", line.number},
                             {"key", line.text.substr(line.text.find_first_not_of(" \t"))},
                             {"event", consumed ? "consumed" : "passed"},
                             {"calls", commands.calls},
                             {"playing", yesNo(commands.playing)},
                             {"muted", yesNo(commands.muted)},
                             {"immersive", yesNo(commands.immersive)}});
        }
    });
    printJson(steps);
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("video keys",
                   "Feed key and state lines to the video viewer's key map over recording commands: --script FILE "
                   "(per key: consumed or passed, and the calls made)",
                   {}, keysCommand);

}  // namespace tovrin::dev
