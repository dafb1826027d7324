#include "Tovrin/videoviewer/videoviewer_control/video_viewer_key_map.h"

#include <QString>
#include <QStringList>
#include <Qt>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

// Reads from plain fields, records every call as text.
class RecordingCommands final : public VideoKeyCommands {
public:
    bool transcriptFocused = false;
    bool immersive = false;
    // The seek rows count from this: 12 - 5 gives "seek 7" and 12 + 5 gives "seek 17".
    double time = 12;
    bool muted = false;
    std::optional<std::filesystem::path> loaded = std::filesystem::path("/m/a.mp4");
    bool tagStore = true;
    // The file that has a start mark waiting for its end; empty means that no file has one.
    std::optional<std::filesystem::path> pendingOf;
    // In call order, so a row can require one command before another.
    QStringList calls;

    bool isTranscriptKeyboardFocused() const override { return transcriptFocused; }
    bool isImmersive() const override { return immersive; }
    double currentTime() const override { return time; }
    bool isMuted() const override { return muted; }
    std::optional<std::filesystem::path> loadedURL() const override { return loaded; }
    bool hasTagStore() const override { return tagStore; }
    // An empty optional compares unequal to any path, so without a pending start this is false for
    // every file.
    bool hasPendingStartOf(const std::filesystem::path& file) const override { return pendingOf == file; }

    // Returning false hands the key back to the viewer's own table. Only a key that is taken
    // leaves an entry, so J with the transcript focused shows up as a plain seek.
    bool performTranscriptKey(const VideoKeyPress& press) override {
        // The transcript list takes arrows and Space, as its own key table does.
        const bool takes = press.key == Qt::Key_Left || press.key == Qt::Key_Right || press.key == Qt::Key_Space;
        if (takes) calls << "transcript";
        return takes;
    }
    void pinOverlayForFocus() override { calls << "pin"; }
    void moveToTrash() override { calls << "trash"; }
    void showPreviousItem() override { calls << "previous"; }
    void showNextItem() override { calls << "next"; }
    void togglePlayback() override { calls << "toggle"; }
    // QString writes a whole double without decimals, so 7.0 becomes "seek 7" and -2.0 becomes
    // "seek -2".
    void seek(double seconds) override { calls << QString("seek %1").arg(seconds); }
    // Writes down the value passed in, which shows that the key map negates isMuted() itself.
    void setMuted(bool value) override { calls << QString("muted %1").arg(value ? "yes" : "no"); }
    void toggleImmersive() override { calls << "immersive"; }
    void zoomIn() override { calls << "zoomIn"; }
    void zoomOut() override { calls << "zoomOut"; }
    void zoomToFit() override { calls << "fit"; }
    void zoomToActualSize() override { calls << "actual"; }
    void setPendingStart(const std::filesystem::path& file, double seconds) override {
        // The first arg() fills %1 and the second fills the lowest marker left. A path that itself
        // contained a marker such as %1 would upset this, so keep the test paths plain.
        calls << QString("start %1 %2").arg(QString::fromStdString(file.string())).arg(seconds);
    }
    // Has its own entry, distinct from "toggle", so a row can tell a pause before the end mark
    // from ordinary play and pause.
    void pauseForEndMark() override { calls << "pause"; }
    void markTagRangeBoundary(const std::filesystem::path& file, double seconds) override {
        calls << QString("mark %1 %2").arg(QString::fromStdString(file.string())).arg(seconds);
    }
};

// One bit for each modifier, so a row can combine them with |. The enum is unscoped because Case
// stores the result as an int.
enum Held { none = 0, ctrl = 1, alt = 2, meta = 4, shift = 8 };

struct Case {
    const char* name;
    int key;
    // The text a keyboard would send with the key: "J" with Shift, a line feed for Ctrl+J, and
    // nothing for the arrows.
    const char* text;
    int held;
    // Changes the recorder's defaults before the press; an empty function keeps them.
    std::function<void(RecordingCommands&)> given;
    // A key that passes must also have no effect: rows with false here have an empty list of
    // calls.
    bool consumed;
    QStringList calls;
};

TEST(VideoViewerKeyMap, EveryKeyInOneTable) {
    const auto immersive = [](RecordingCommands& c) { c.immersive = true; };
    const auto transcript = [](RecordingCommands& c) { c.transcriptFocused = true; };
    const std::vector<Case> cases = {
        {"space toggles", Qt::Key_Space, " ", none, {}, true, {"toggle"}},
        {"k toggles", Qt::Key_K, "k", none, {}, true, {"toggle"}},
        {"j seeks 5 s back", Qt::Key_J, "j", none, {}, true, {"seek 7"}},
        {"shift+j acts as j", Qt::Key_J, "J", shift, {}, true, {"seek 7"}},
        {"j at 3 s hands -2 to the clamping model", Qt::Key_J, "j", none, [](auto& c) { c.time = 3; }, true,
         {"seek -2"}},
        {"l seeks 5 s on", Qt::Key_L, "l", none, {}, true, {"seek 17"}},
        {"m mutes", Qt::Key_M, "m", none, {}, true, {"muted yes"}},
        {"m unmutes", Qt::Key_M, "m", none, [](auto& c) { c.muted = true; }, true, {"muted no"}},
        {"f toggles play mode", Qt::Key_F, "f", none, {}, true, {"immersive"}},
        {"= zooms in", Qt::Key_Equal, "=", none, {}, true, {"zoomIn"}},
        {"- zooms out", Qt::Key_Minus, "-", none, {}, true, {"zoomOut"}},
        {"0 fits", Qt::Key_0, "0", none, {}, true, {"fit"}},
        {"1 shows actual size", Qt::Key_1, "1", none, {}, true, {"actual"}},
        {"left shows the previous file", Qt::Key_Left, "", none, {}, true, {"previous"}},
        {"right shows the next file", Qt::Key_Right, "", none, {}, true, {"next"}},
        {"delete moves to Trash", Qt::Key_Delete, "", none, {}, true, {"trash"}},
        {"shift+delete passes (no permanent delete)", Qt::Key_Delete, "", shift, {}, false, {}},
        {"backspace passes", Qt::Key_Backspace, "", none, {}, false, {}},
        {"up passes outside play mode", Qt::Key_Up, "", none, {}, false, {}},
        {"down passes outside play mode", Qt::Key_Down, "", none, {}, false, {}},
        {"up zooms in in play mode", Qt::Key_Up, "", none, immersive, true, {"zoomIn"}},
        {"down zooms out in play mode", Qt::Key_Down, "", none, immersive, true, {"zoomOut"}},
        {"tab passes outside play mode", Qt::Key_Tab, "\t", none, {}, false, {}},
        {"tab pins the controls in play mode", Qt::Key_Tab, "\t", none, immersive, true, {"pin"}},
        {"ctrl+j passes", Qt::Key_J, "\n", ctrl, {}, false, {}},
        {"alt+left passes", Qt::Key_Left, "", alt, {}, false, {}},
        {"ctrl+space passes", Qt::Key_Space, " ", ctrl, {}, false, {}},
        {"meta+k passes", Qt::Key_K, "k", meta, {}, false, {}},
        {"an unmapped letter passes", Qt::Key_Q, "q", none, {}, false, {}},
        {"the transcript takes left", Qt::Key_Left, "", none, transcript, true, {"transcript"}},
        {"the transcript takes space", Qt::Key_Space, " ", none, transcript, true, {"transcript"}},
        {"j still seeks with the transcript focused", Qt::Key_J, "j", none, transcript, true, {"seek 7"}},
        {"the transcript unfocused leaves right to the viewer", Qt::Key_Right, "", none, {}, true, {"next"}},
        {"i sets the start mark", Qt::Key_I, "i", none, {}, true, {"start /m/a.mp4 12"}},
        {"i raises a negative time to 0", Qt::Key_I, "i", none, [](auto& c) { c.time = -0.5; }, true,
         {"start /m/a.mp4 0"}},
        {"i without a tag store passes", Qt::Key_I, "i", none, [](auto& c) { c.tagStore = false; }, false, {}},
        {"i without a file passes", Qt::Key_I, "i", none, [](auto& c) { c.loaded.reset(); }, false, {}},
        {"o without a start marks without pausing", Qt::Key_O, "o", none, {}, true, {"mark /m/a.mp4 12"}},
        {"o after this file's start pauses first", Qt::Key_O, "o", none,
         [](auto& c) { c.pendingOf = std::filesystem::path("/m/a.mp4"); }, true, {"pause", "mark /m/a.mp4 12"}},
        {"o after another file's start does not pause", Qt::Key_O, "o", none,
         [](auto& c) { c.pendingOf = std::filesystem::path("/m/b.mp4"); }, true, {"mark /m/a.mp4 12"}},
        {"o without a tag store passes", Qt::Key_O, "o", none, [](auto& c) { c.tagStore = false; }, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so neither changed state nor recorded calls carry over.
        RecordingCommands commands;
        // The check is needed because calling an empty std::function throws.
        if (c.given) c.given(commands);
        // Turns the bits back into separate flags; shift = 8, for example, sets only .shift.
        const VideoKeyPress press{c.key, QString::fromUtf8(c.text),
                                  {.ctrl = bool(c.held & ctrl), .alt = bool(c.held & alt), .meta = bool(c.held & meta),
                                   .shift = bool(c.held & shift)}};
        EXPECT_EQ(handleVideoViewerKey(press, commands), c.consumed);
        // Compares length and order too, so an extra command fails the row as surely as a missing
        // one.
        EXPECT_EQ(commands.calls, c.calls);
    }
}

}  // namespace
}  // namespace tovrin
