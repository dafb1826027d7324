#pragma once
// The texts and symbols of the shared viewer controls and the volume
// control, so every viewer shows the same ones. A help text with a shortcut
// is the title, then the shortcut as the shortcut table shows it on this
// desktop, in parentheses; the widgets pass that shown form in.
//
//   viewerHelpText("Fit", "Ctrl+0 or 0");           // "Fit (Ctrl+0 or 0)"
//   ViewerVolumeLabels::speakerSymbolName(0.4f, false);  // "speaker.wave.1.fill"
//   ViewerVolumeLabels::spokenValue(0.57f);          // "57 percent"
//
// Pure; any thread (the translated texts need the application's translators
// installed first).

#include <QString>

#include <string_view>

namespace tovrin {

// "Title (shown)"; the title alone when nothing is shown.
QString viewerHelpText(const QString& title, const QString& shownShortcut);

namespace ViewerButtonLabels {
inline constexpr char backTitle[] = "Back";
inline constexpr char backSymbol[] = "chevron.backward";
inline constexpr char fitTitle[] = "Fit";
inline constexpr char fitSymbol[] = "arrow.down.right.and.arrow.up.left";
inline constexpr char actualSizeTitle[] = "Actual Size";
inline constexpr char actualSizeSymbol[] = "1.magnifyingglass";
inline constexpr char trashTitle[] = "Move to Trash";
inline constexpr char trashSymbol[] = "trash";
inline constexpr char transcriptTitle[] = "Transcript";
inline constexpr char transcriptSymbol[] = "text.quote";
inline constexpr char previousTitle[] = "Previous";
inline constexpr char previousSymbol[] = "chevron.left";
inline constexpr char nextTitle[] = "Next";
inline constexpr char nextSymbol[] = "chevron.right";
// The immersive back button's frame and its place over the picture.
inline constexpr int immersiveBackWidth = 30;
inline constexpr int immersiveBackHeight = 28;
inline constexpr double immersiveBackCornerRadius = 8;
inline constexpr int immersiveBackLeadingPadding = 16;
inline constexpr int immersiveBackTopPadding = 44;

// The localised titles ("Back", "Previous", "Next", "Transcript"); the
// others are shown as they are.
QString localizedTitle(const char* title);
// "Hide Transcript" while the sidebar shows, else "Show Transcript".
QString transcriptToggleLabel(bool sidebarShown);
}  // namespace ViewerButtonLabels

namespace ViewerVolumeLabels {
inline constexpr char volumeLabel[] = "Volume";
// Lies under the shown symbol, so the button keeps the widest symbol's width.
inline constexpr char widestSpeakerSymbol[] = "speaker.wave.2.fill";
inline constexpr int symbolFrameWidth = 18;
inline constexpr int symbolFrameHeight = 16;
inline constexpr int spacing = 8;

// The volume a control shows: a volume outside 0…1 is held to it, and one
// that is not a number reads as 0.
float shownVolume(float volume);
// Muted or silent: "speaker.slash.fill"; below 0.5 one wave, else two.
std::string_view speakerSymbolName(float volume, bool isMuted);
// "Unmute" while muted, else "Mute".
QString muteLabel(bool isMuted);
// The shown volume × 100 in single precision, truncated toward zero.
int wholePercent(float volume);
// wholePercent followed by " percent".
QString spokenValue(float volume);
}  // namespace ViewerVolumeLabels

}  // namespace tovrin
