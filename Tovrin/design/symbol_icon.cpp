/*
 * Turns a symbol name into a tinted pixmap or icon, taking the desktop theme's icon when asked for
 * and available, and otherwise rendering a small SVG kept in a constant table. Names go through
 * one linear lookup, and an unknown one gives an empty string, pixmap or icon, not an error.
 * symbolIcon asks symbolPixmap for its pixmaps, which either recolours the theme's bitmap or puts
 * the tint into the text from symbolFallbackSvg and renders that. The shared state is the constant
 * table and a list of names built once from it. Drawing uses QPixmap, so a QGuiApplication must
 * exist first.
 */
#include "Tovrin/design/symbol_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace tovrin {

namespace {

// One row of the symbol table. Its members only refer to string literals, so a row owns nothing,
// can be built at compile time and stays valid for the whole run. The initialisers are positional,
// and a literal converts to any of the three members, so a row with two strings swapped still
// compiles.
struct SymbolEntry {
    // Lookup key, compared in full and with case. The dots are plain characters: nothing splits
    // chevron.left into parts. knownSymbolNames hands out these same views.
    std::string_view name;
    // Icon name to look up in the desktop theme. It need not be unique: folder and
    // folder.badge.gearshape both use folder, so as themed icons they look the same, and only the
    // built-in drawings tell them apart. It is read with fromLatin1, so it must hold no multi-byte
    // characters.
    const char* themeName;
    // Only the inner elements; symbolFallbackSvg adds the enclosing svg element. Attributes are in
    // single quotes, so the C++ literals need no escapes. A colour that is to follow the tint must
    // be written exactly as currentColor, the text that symbolPixmap replaces.
    const char* body;  // SVG content on a 16 × 16 canvas
};

// Line drawings on a 16-unit grid; strokes are 1.5 wide so they stay crisp at 16 px.
#define STROKE "fill='none' stroke='currentColor' stroke-width='1.5' stroke-linecap='round' stroke-linejoin='round'"
// STROKE and FILL are literals that the compiler joins to their neighbours, so the text before
// them must end in a space, or the element name would run into the attribute. A filled shape ends
// at its own geometry, while a 1.5 stroke adds 0.75 on either side. An outlined circle of radius 6
// therefore reaches 6.75, the radius given to the discs of pause.circle.fill and
// xmark.circle.fill, so both kinds come out equally large.
#define FILL "fill='currentColor'"

constexpr std::array kSymbols{
    SymbolEntry{"clock.arrow.circlepath", "document-open-recent",
                "<path " STROKE " d='M2.5 8a5.5 5.5 0 1 0 1.6-3.9'/><path " STROKE " d='M2.5 2.5v2.6h2.6'/>"
                "<path " STROKE " d='M8 5v3.2l2 1.3'/>"},
    SymbolEntry{"clock", "appointment-soon",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " STROKE " d='M8 4.5V8l2.4 1.6'/>"},
    SymbolEntry{"pause.circle", "media-playback-pause",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " STROKE " d='M6.5 5.5v5M9.5 5.5v5'/>"},
    SymbolEntry{"pause.circle.fill", "media-playback-pause",
                "<circle " FILL " cx='8' cy='8' r='6.75'/>"
                "<path fill='none' stroke='#fff' stroke-width='1.5' stroke-linecap='round' d='M6.5 5.5v5M9.5 5.5v5'/>"},
    SymbolEntry{"stop.circle", "media-playback-stop",
                "<circle " STROKE " cx='8' cy='8' r='6'/><rect " FILL " x='5.75' y='5.75' width='4.5' height='4.5' rx='0.6'/>"},
    SymbolEntry{"xmark.circle", "process-stop",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " STROKE " d='M5.9 5.9l4.2 4.2M10.1 5.9l-4.2 4.2'/>"},
    SymbolEntry{"checkmark.circle.fill", "emblem-default",
                "<circle " FILL " cx='8' cy='8' r='6.75'/>"
                "<path fill='none' stroke='#fff' stroke-width='1.6' stroke-linecap='round' stroke-linejoin='round' "
                "d='M5 8.2l2 2L11 6'/>"},
    SymbolEntry{"exclamationmark.triangle.fill", "dialog-warning",
                "<path " FILL " d='M8 1.2c.5 0 .9.3 1.2.8l5.9 10.6c.5.9-.1 2-1.2 2H2.1c-1 0-1.7-1.1-1.2-2L6.8 2c.3-.5.7-.8 1.2-.8z'/>"
                "<path fill='none' stroke='#fff' stroke-width='1.6' stroke-linecap='round' d='M8 5.5v3.6'/>"
                "<circle fill='#fff' cx='8' cy='11.7' r='0.95'/>"},
    SymbolEntry{"clock.badge.pause", "appointment-missed",
                "<path " STROKE " d='M13.6 7A5.75 5.75 0 1 0 7 13.6'/><path " STROKE " d='M8 4.6V8l2 1.2'/>"
                "<path " STROKE " d='M11.5 10.5v4M14 10.5v4'/>"},
    SymbolEntry{"bolt.slash", "dialog-error",
                "<path " STROKE " d='M9.2 1.8L4 9h3.6l-.8 5.2L12 7H8.4z'/><path " STROKE " d='M2 2l12 12'/>"},
    SymbolEntry{"scissors", "edit-cut",
                "<circle " STROKE " cx='4.5' cy='11.5' r='2'/><circle " STROKE " cx='11.5' cy='11.5' r='2'/>"
                "<path " STROKE " d='M5.8 10L12 2M10.2 10L4 2'/>"},
    SymbolEntry{"film.stack", "video-x-generic",
                "<rect " STROKE " x='2' y='5' width='12' height='9' rx='1.2'/><path " STROKE " d='M3.5 3h9M5 1.2h6'/>"
                "<path " STROKE " d='M5 5v9M11 5v9'/>"},
    SymbolEntry{"waveform.badge.mic", "audio-input-microphone",
                "<path " STROKE " d='M1.5 8v0M3.7 5.5v5M5.9 3v10M8.1 6v4'/>"
                "<rect " STROKE " x='11' y='2' width='3' height='6' rx='1.5'/><path " STROKE " d='M10 7.5a2.5 2.5 0 0 0 5 0M12.5 10v2'/>"},
    SymbolEntry{"waveform.and.mic", "audio-input-microphone",
                "<path " STROKE " d='M1.5 8v0M3.7 5.5v5M5.9 3v10M8.1 6v4'/>"
                "<rect " STROKE " x='11' y='2' width='3' height='6' rx='1.5'/><path " STROKE " d='M10 7.5a2.5 2.5 0 0 0 5 0M12.5 10v2'/>"},
    SymbolEntry{"plus", "list-add", "<path " STROKE " d='M8 3v10M3 8h10'/>"},
    SymbolEntry{"text.magnifyingglass", "edit-find",
                "<path " STROKE " d='M1.5 3h8M1.5 6h4.5M1.5 9h3'/><circle " STROKE " cx='10' cy='9.5' r='3'/>"
                "<path " STROKE " d='M12.2 11.7l2.3 2.3'/>"},
    SymbolEntry{"brain", "applications-science",
                "<path " STROKE " d='M8 2.5v11M8 2.5C6.6 1.5 4 2 4 4 2.4 4.3 1.8 6 2.6 7.2 1.6 8.4 2 10.6 3.8 11 4 13 6.6 14 8 13.5'/>"
                "<path " STROKE " d='M8 2.5c1.4-1 4-.5 4 1.5 1.6.3 2.2 2 1.4 3.2 1 1.2.6 3.4-1.2 3.8C12 13 9.4 14 8 13.5'/>"},
    SymbolEntry{"arrow.triangle.2.circlepath", "view-refresh",
                "<path " STROKE " d='M13 6.5A5.2 5.2 0 0 0 3.6 5M3 9.5A5.2 5.2 0 0 0 12.4 11'/>"
                "<path " STROKE " d='M3.4 2.4V5.2h2.8M12.6 13.6V10.8H9.8'/>"},
    SymbolEntry{"sparkles", "starred",
                "<path " FILL " d='M6 1.5l1.2 3.3L10.5 6 7.2 7.2 6 10.5 4.8 7.2 1.5 6l3.3-1.2z'/>"
                "<path " FILL " d='M11.5 8.5l.8 2.2 2.2.8-2.2.8-.8 2.2-.8-2.2-2.2-.8 2.2-.8z'/>"},
    SymbolEntry{"xmark", "window-close", "<path " STROKE " d='M4 4l8 8M12 4l-8 8'/>"},
    SymbolEntry{"forward.end.circle", "media-skip-forward",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " FILL " d='M5.6 5.3v5.4L9.4 8z'/><path " STROKE " d='M10.6 5.5v5'/>"},
    SymbolEntry{"chevron.up.chevron.down", "view-sort-ascending",
                "<path " STROKE " d='M5 6l3-3 3 3M5 10l3 3 3-3'/>"},
    SymbolEntry{"chevron.up", "go-up", "<path " STROKE " d='M3.5 10l4.5-4.5L12.5 10'/>"},
    SymbolEntry{"chevron.down", "go-down", "<path " STROKE " d='M3.5 6l4.5 4.5L12.5 6'/>"},
    SymbolEntry{"chevron.right", "go-next", "<path " STROKE " d='M6 3.5l4.5 4.5L6 12.5'/>"},
    // The viewers' chrome: back, previous, fit, actual size, the speaker and the skip intervals.
    SymbolEntry{"chevron.backward", "go-previous", "<path " STROKE " d='M10 3.5L5.5 8l4.5 4.5'/>"},
    SymbolEntry{"chevron.left", "go-previous", "<path " STROKE " d='M10 3.5L5.5 8l4.5 4.5'/>"},
    SymbolEntry{"arrow.down.right.and.arrow.up.left", "zoom-fit-best",
                "<path " STROKE " d='M9 2.5V7h4.5M9 7l4.5-4.5M7 13.5V9H2.5M7 9l-4.5 4.5'/>"},
    SymbolEntry{"1.magnifyingglass", "zoom-original",
                "<circle " STROKE " cx='6.8' cy='6.8' r='4.8'/><path " STROKE " d='M10.3 10.3l3.9 3.9M6 5.4l1.2-.9v4.6'/>"},
    SymbolEntry{"speaker.slash.fill", "audio-volume-muted",
                "<path " FILL " d='M1.5 5.75h2.5L7.5 2.5v11L4 10.25H1.5z'/><path " STROKE " d='M10 5.5l4 5M14 5.5l-4 5'/>"},
    SymbolEntry{"speaker.wave.1.fill", "audio-volume-low",
                "<path " FILL " d='M1.5 5.75h2.5L7.5 2.5v11L4 10.25H1.5z'/><path " STROKE " d='M10 5.8a3 3 0 0 1 0 4.4'/>"},
    SymbolEntry{"speaker.wave.2.fill", "audio-volume-high",
                "<path " FILL " d='M1.5 5.75h2.5L7.5 2.5v11L4 10.25H1.5z'/><path " STROKE " d='M10 5.8a3 3 0 0 1 0 4.4M12 3.8a6 6 0 0 1 0 8.4'/>"},
    SymbolEntry{"repeat", "media-playlist-repeat",
                "<path " STROKE " d='M2.5 8V6.5a2 2 0 0 1 2-2h8.5M11 2.5l2 2-2 2M13.5 8v1.5a2 2 0 0 1-2 2H3M5 13.5l-2-2 2-2'/>"},
#define SKIP_BACK(n) SymbolEntry{"gobackward." #n, "media-seek-backward", SKIP_RING("M4.2 3.6A6 6 0 1 1 2 8", "M4.6 1.4l-.4 2.4 2.4.3") SKIP_NUMBER(#n)}
#define SKIP_FORWARD(n) SymbolEntry{"goforward." #n, "media-seek-forward", SKIP_RING("M11.8 3.6A6 6 0 1 0 14 8", "M11.4 1.4l.4 2.4-2.4.3") SKIP_NUMBER(#n)}
#define SKIP_RING(arc, head) "<path " STROKE " d='" arc "'/><path " STROKE " d='" head "'/>"
#define SKIP_NUMBER(n) "<text " FILL " x='8' y='10.6' font-family='DejaVu Sans' font-size='6.5' font-weight='bold' text-anchor='middle'>" n "</text>"
    SKIP_BACK(5), SKIP_BACK(10), SKIP_BACK(15), SKIP_BACK(30), SKIP_BACK(45), SKIP_BACK(60), SKIP_BACK(75), SKIP_BACK(90),
    SKIP_FORWARD(5), SKIP_FORWARD(10), SKIP_FORWARD(15), SKIP_FORWARD(30), SKIP_FORWARD(45), SKIP_FORWARD(60),
    SKIP_FORWARD(75), SKIP_FORWARD(90),
#undef SKIP_BACK
#undef SKIP_FORWARD
#undef SKIP_RING
#undef SKIP_NUMBER
    SymbolEntry{"arrow.up", "go-up", "<path " STROKE " d='M8 13.5v-11M3.5 7L8 2.5 12.5 7'/>"},
    SymbolEntry{"arrow.clockwise", "view-refresh",
                "<path " STROKE " d='M13.2 8A5.2 5.2 0 1 1 11.7 4.3'/><path " STROKE " d='M12.2 1.8v2.9H9.3'/>"},
    SymbolEntry{"app", "application-x-executable",
                "<rect " STROKE " x='2.5' y='2.5' width='11' height='11' rx='2.6'/>"},
    SymbolEntry{"magnifyingglass", "edit-find",
                "<circle " STROKE " cx='6.8' cy='6.8' r='4.3'/><path " STROKE " d='M10 10l4 4'/>"},
    SymbolEntry{"film", "video-x-generic",
                "<rect " STROKE " x='2' y='2' width='12' height='12' rx='1.2'/><path " STROKE " d='M5 2v12M11 2v12M2 8h12'/>"
                "<path " STROKE " d='M2 5h3M2 11h3M11 5h3M11 11h3'/>"},
    SymbolEntry{"questionmark.square.dashed", "dialog-question",
                "<rect fill='none' stroke='currentColor' stroke-width='1.5' stroke-dasharray='2 1.6' x='1.75' y='1.75' "
                "width='12.5' height='12.5' rx='1.5'/>"
                "<path " STROKE " d='M6.2 6.2a1.9 1.9 0 1 1 2.6 1.8c-.5.2-.8.6-.8 1.1v.4'/><circle " FILL " cx='8' cy='11.4' r='0.9'/>"},
    SymbolEntry{"arrow.turn.down.right", "go-jump",
                "<path " STROKE " d='M4 2.5V8a2 2 0 0 0 2 2h7.5'/><path " STROKE " d='M10.5 7l3 3-3 3'/>"},
    SymbolEntry{"photo", "image-x-generic",
                "<rect " STROKE " x='1.75' y='2.75' width='12.5' height='10.5' rx='1.5'/><circle " FILL " cx='5.5' cy='6' r='1.2'/>"
                "<path " STROKE " d='M2.5 12l3.5-3.5 2.5 2.5 2-2 3 3'/>"},
    SymbolEntry{"waveform", "audio-x-generic", "<path " STROKE " d='M2 7v2M4.5 5v6M7 2.5v11M9.5 4.5v7M12 6v4M14 7.25v1.5'/>"},
    SymbolEntry{"exclamationmark.triangle", "dialog-warning",
                "<path " STROKE " d='M8 1.9l6.1 11a.9.9 0 0 1-.8 1.35H2.7a.9.9 0 0 1-.8-1.35z'/>"
                "<path " STROKE " d='M8 6v3.2'/><circle " FILL " cx='8' cy='11.6' r='0.85'/>"},
    SymbolEntry{"xmark.circle.fill", "window-close",
                "<circle " FILL " cx='8' cy='8' r='6.75'/>"
                "<path fill='none' stroke='#fff' stroke-width='1.6' stroke-linecap='round' d='M5.9 5.9l4.2 4.2M10.1 5.9l-4.2 4.2'/>"},
    SymbolEntry{"tag.slash", "tag",
                "<path " STROKE " d='M2 2h5.3l6.7 6.7a1 1 0 0 1 0 1.4l-3.9 3.9a1 1 0 0 1-1.4 0L2 7.3z'/>"
                "<path " STROKE " d='M1.5 14.5l13-13'/>"},
    SymbolEntry{"doc.on.doc", "edit-copy",
                "<path " STROKE " d='M5.5 4.25V2.5a.75.75 0 0 1 .75-.75h5l2.5 2.5v7a.75.75 0 0 1-.75.75H11.5'/>"
                "<rect " STROKE " x='2.25' y='4.25' width='9.25' height='10' rx='0.75'/>"},
    SymbolEntry{"doc", "text-x-generic",
                "<path " STROKE " d='M4 1.75h5l3.25 3.25v8.5a.75.75 0 0 1-.75.75H4a.75.75 0 0 1-.75-.75V2.5A.75.75 0 0 1 4 1.75z'/>"
                "<path " STROKE " d='M9 1.75V5h3.25'/>"},
    SymbolEntry{"play.rectangle", "video-x-generic",
                "<rect " STROKE " x='1.75' y='2.75' width='12.5' height='10.5' rx='1.5'/><path " FILL " d='M6.5 5.5v5l4-2.5z'/>"},
    // The help window's topics and items.
    SymbolEntry{"photo.on.rectangle.angled", "image-x-generic",
                "<path " STROKE " d='M2.6 11L1.6 4.2l8.6-1.3'/><rect " STROKE " x='4.5' y='5' width='10' height='8.5' rx='1'/><path " STROKE " d='M6.2 12l2.4-2.8 1.8 1.8 1.2-1.2 1.6 2.2'/>"},
    SymbolEntry{"tag", "tag",
                "<path " STROKE " d='M2 2h5.3l6.7 6.7a1 1 0 0 1 0 1.4l-3.9 3.9a1 1 0 0 1-1.4 0L2 7.3z'/><circle " FILL " cx='5' cy='5' r='1.1'/>"},
    SymbolEntry{"tag.fill", "tag",
                "<path " FILL " d='M1.25 1.25h6.4l7 7a1.6 1.6 0 0 1 0 2.3l-4.1 4.1a1.6 1.6 0 0 1-2.3 0l-7-7z'/><circle fill='#fff' cx='5' cy='5' r='1.2'/>"},
    SymbolEntry{"keyboard", "input-keyboard",
                "<rect " STROKE " x='1.25' y='3.75' width='13.5' height='8.5' rx='1.5'/><path " STROKE " d='M4 6.75h0M6.7 6.75h0M9.3 6.75h0M12 6.75h0M5 9.5h6'/>"},
    SymbolEntry{"hand.raised", "security-high",
                "<path " STROKE " d='M5 9.5V4.2a1 1 0 0 1 2 0V8M7 7.5V2.8a1 1 0 0 1 2 0v4.7M9 7.5V3.8a1 1 0 0 1 2 0V8.5M11 8.5V6a1 1 0 0 1 2 0v3.7c0 2.6-2 4.8-4.6 4.8-1.9 0-3.1-.9-4-2.4L2.6 9.3a1 1 0 0 1 1.6-1.1L5 9.5'/>"},
    SymbolEntry{"folder", "folder",
                "<path " STROKE " d='M1.75 4.25a1 1 0 0 1 1-1h3.5l1.5 1.5h5.5a1 1 0 0 1 1 1v6.5a1 1 0 0 1-1 1H2.75a1 1 0 0 1-1-1z'/>"},
    SymbolEntry{"folder.badge.questionmark", "folder",
                "<path " STROKE " d='M8 12.75H2.75a1 1 0 0 1-1-1v-7.5a1 1 0 0 1 1-1h3.5l1.5 1.5h5.5a1 1 0 0 1 1 1V7.5'/>"
                "<path " STROKE " d='M10.4 10.1a1.6 1.6 0 1 1 2.3 1.45c-.45.22-.7.55-.7 1v.2'/><circle " FILL " cx='12' cy='14.6' r='.7'/>"},
    SymbolEntry{"info.circle", "dialog-information",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " STROKE " d='M8 7.3v3.7'/><circle " FILL " cx='8' cy='5' r='0.9'/>"},
    SymbolEntry{"plus.circle", "list-add",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " STROKE " d='M8 5.2v5.6M5.2 8h5.6'/>"},
    SymbolEntry{"folder.badge.gearshape", "folder",
                "<path " STROKE " d='M8 12.75H2.75a1 1 0 0 1-1-1v-7.5a1 1 0 0 1 1-1h3.5l1.5 1.5h5.5a1 1 0 0 1 1 1V7.5'/>"
                "<circle " STROKE " cx='12' cy='11.75' r='1.5'/><path " STROKE " d='M12 8.9v1.1M12 13.5v1.1M9.15 11.75h1.1M13.75 11.75h1.1'/>"},
    SymbolEntry{"sparkles.rectangle.stack", "view-list-details",
                "<rect " STROKE " x='2' y='5' width='12' height='9' rx='1.5'/><path " STROKE " d='M4 3h8'/>"
                "<path " FILL " d='M8 6.9l.7 1.9 1.9.7-1.9.7L8 12.1l-.7-1.9-1.9-.7 1.9-.7z'/>"},
    // The gallery's empty preview.
    SymbolEntry{"rectangle.stack", "view-list-details",
                "<rect " STROKE " x='2' y='5' width='12' height='9' rx='1.5'/><path " STROKE " d='M4 3h8'/>"},
    SymbolEntry{"arrow.uturn.left", "edit-undo",
                "<path " STROKE " d='M5.5 3.5L2.5 6.5l3 3'/><path " STROKE " d='M2.5 6.5h7a4 4 0 0 1 0 8H7'/>"},
    SymbolEntry{"folder.badge.plus", "folder-new",
                "<path " STROKE " d='M8.5 12.75H2.75a1 1 0 0 1-1-1v-7.5a1 1 0 0 1 1-1h3.5l1.5 1.5h5.5a1 1 0 0 1 1 1V8'/><path " STROKE " d='M12.25 9.5v5M9.75 12h5'/>"},
    SymbolEntry{"square.grid.2x2", "view-grid",
                "<rect " STROKE " x='2' y='2' width='5' height='5' rx='1'/><rect " STROKE " x='9' y='2' width='5' height='5' rx='1'/><rect " STROKE " x='2' y='9' width='5' height='5' rx='1'/><rect " STROKE " x='9' y='9' width='5' height='5' rx='1'/>"},
    SymbolEntry{"arrow.right.circle", "go-next",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " STROKE " d='M5 8h5.5M8.5 5.5L11 8l-2.5 2.5'/>"},
    SymbolEntry{"macwindow.on.rectangle", "window-duplicate",
                "<path " STROKE " d='M4.5 4.5V2.75a1 1 0 0 1 1-1h7.75a1 1 0 0 1 1 1V9a1 1 0 0 1-1 1H12'/><rect " STROKE " x='1.75' y='5' width='10' height='8.5' rx='1'/><path " STROKE " d='M1.75 7.75h10'/>"},
    SymbolEntry{"gearshape.2", "preferences-system",
                "<circle " STROKE " cx='6' cy='10' r='2.6'/><path " STROKE " d='M6 5.6v1.3M6 13.1v1.3M1.6 10h1.3M9.1 10h1.3"
                "M2.9 6.9l.9.9M8.2 12.2l.9.9M2.9 13.1l.9-.9M8.2 7.8l.9-.9'/><circle " STROKE " cx='12' cy='4' r='1.5'/>"
                "<path " STROKE " d='M12 1.2v.8M12 6v.8M9.2 4h.8M14 4h.8'/>"},
    SymbolEntry{"macbook", "computer-laptop",
                "<rect " STROKE " x='3' y='3' width='10' height='7.5' rx='1'/><path " STROKE " d='M1.25 12.75h13.5'/>"},
    SymbolEntry{"cpu", "cpu",
                "<rect " STROKE " x='4' y='4' width='8' height='8' rx='1'/><rect " FILL " x='6.5' y='6.5' width='3' height='3' rx='.4'/><path " STROKE " d='M6 1.5v2M10 1.5v2M6 12.5v2M10 12.5v2M1.5 6h2M1.5 10h2M12.5 6h2M12.5 10h2'/>"},
    SymbolEntry{"arrow.up.arrow.down", "view-sort",
                "<path " STROKE " d='M5 13.5V2.5M2.5 5L5 2.5 7.5 5M11 2.5v11M8.5 11l2.5 2.5 2.5-2.5'/>"},
    SymbolEntry{"sidebar.left", "sidebar-show",
                "<rect " STROKE " x='1.75' y='2.75' width='12.5' height='10.5' rx='1.5'/><path " STROKE " d='M6 2.75v10.5M3.5 5.5h.8M3.5 7.5h.8'/>"},
    SymbolEntry{"sidebar.right", "sidebar-show-right",
                "<rect " STROKE " x='1.75' y='2.75' width='12.5' height='10.5' rx='1.5'/><path " STROKE " d='M10 2.75v10.5M11.7 5.5h.8M11.7 7.5h.8'/>"},
    SymbolEntry{"externaldrive", "drive-removable-media",
                "<rect " STROKE " x='1.5' y='4.75' width='13' height='6.5' rx='1.5'/><path " STROKE " d='M4 8h4M11.5 8h0'/>"},
    SymbolEntry{"internaldrive", "drive-harddisk",
                "<rect " STROKE " x='1.5' y='3.75' width='13' height='8.5' rx='1.2'/><path " STROKE " d='M1.5 9h13M4 10.75h0M12 10.75h0'/>"},
    SymbolEntry{"externaldrive.badge.minus", "drive-removable-media",
                "<rect " STROKE " x='1.5' y='3' width='11' height='6' rx='1.3'/><path " STROKE " d='M3.75 6h3M10 6h0M9.5 12.75h5'/>"},
    SymbolEntry{"externaldrive.badge.exclamationmark", "drive-harddisk",
                "<rect " STROKE " x='1.5' y='3' width='11' height='6' rx='1.3'/><path " STROKE " d='M3.75 6h3M10 6h0M13 10.5v2.25M13 14.75h0'/>"},
    SymbolEntry{"externaldrive.badge.questionmark", "drive-removable-media",
                "<rect " STROKE " x='1.5' y='3' width='11' height='6' rx='1.3'/><path " STROKE " d='M3.75 6h3M10 6h0M11.6 10.9a1.4 1.4 0 1 1 1.9 1.3c-.4.2-.5.4-.5.8M13 14.75h0'/>"},
    SymbolEntry{"trash", "user-trash",
                "<path " STROKE " d='M2.5 4h11M6 4V2.5h4V4M3.8 4l.8 9.4a1 1 0 0 0 1 .9h4.8a1 1 0 0 0 1-.9L12.2 4M6.5 6.5v5M9.5 6.5v5'/>"},
    SymbolEntry{"trash.slash", "user-trash",
                "<path " STROKE " d='M2.5 4h11M6 4V2.5h4V4M3.8 4l.8 9.4a1 1 0 0 0 1 .9h4.8a1 1 0 0 0 1-.9L12.2 4M6.5 6.5v5M9.5 6.5v5'/><path " STROKE " d='M1.5 1.5l13 13'/>"},
    SymbolEntry{"viewfinder", "zoom-fit-best",
                "<path " STROKE " d='M2 5.5V3a1 1 0 0 1 1-1h2.5M10.5 2H13a1 1 0 0 1 1 1v2.5M14 10.5V13a1 1 0 0 1-1 1h-2.5M5.5 14H3a1 1 0 0 1-1-1v-2.5'/>"},
    SymbolEntry{"text.viewfinder", "edit-select-all",
                "<path " STROKE " d='M2 5.5V3a1 1 0 0 1 1-1h2.5M10.5 2H13a1 1 0 0 1 1 1v2.5M14 10.5V13a1 1 0 0 1-1 1h-2.5M5.5 14H3a1 1 0 0 1-1-1v-2.5'/><path " STROKE " d='M5 6h6M5 8h6M5 10h4'/>"},
    SymbolEntry{"rotate.right", "object-rotate-right",
                "<path " STROKE " d='M12.8 9A4.9 4.9 0 1 1 8 4h3.5'/><path " STROKE " d='M9.5 1.75L11.75 4 9.5 6.25'/>"},
    // The image viewer's rotation and zoom controls.
    SymbolEntry{"rotate.left", "object-rotate-left",
                "<path " STROKE " d='M3.2 9A4.9 4.9 0 1 0 8 4H4.5'/><path " STROKE " d='M6.5 1.75L4.25 4 6.5 6.25'/>"},
    SymbolEntry{"plus.magnifyingglass", "zoom-in",
                "<circle " STROKE " cx='6.8' cy='6.8' r='4.8'/><path " STROKE " d='M10.3 10.3l3.9 3.9M4.6 6.8h4.4M6.8 4.6v4.4'/>"},
    SymbolEntry{"photo.badge.exclamationmark", "image-missing",
                "<rect " STROKE " x='1.75' y='2.75' width='10.5' height='8.5' rx='1.25'/><path " STROKE " d='M2.5 10l3-3 2.5 2.5 1.5-1.5 2.5 2.5'/><circle " FILL " cx='12.5' cy='12.5' r='3'/><path fill='none' stroke='white' stroke-width='1.2' stroke-linecap='round' d='M12.5 11v1.8'/><circle fill='white' cx='12.5' cy='14.1' r='.55'/>"},
    // The search selection bar's export options.
    SymbolEntry{"slider.horizontal.3", "configure",
                "<path " STROKE " d='M2 4h12M2 8h12M2 12h12'/><circle " FILL " cx='10.5' cy='4' r='1.6'/><circle " FILL " cx='5' cy='8' r='1.6'/><circle " FILL " cx='9' cy='12' r='1.6'/>"},
    SymbolEntry{"ellipsis.circle", "view-more",
                "<circle " STROKE " cx='8' cy='8' r='6.25'/><circle " FILL " cx='5' cy='8' r='.9'/><circle " FILL " cx='8' cy='8' r='.9'/><circle " FILL " cx='11' cy='8' r='.9'/>"},
    SymbolEntry{"minus.magnifyingglass", "zoom-out",
                "<circle " STROKE " cx='6.8' cy='6.8' r='4.8'/><path " STROKE " d='M10.3 10.3l3.9 3.9M4.6 6.8h4.4'/>"},
    SymbolEntry{"lock.shield", "security-medium",
                "<path " STROKE " d='M8 1.5l5.5 2v4c0 3.4-2.3 5.9-5.5 7-3.2-1.1-5.5-3.6-5.5-7v-4z'/><rect " FILL " x='5.8' y='7.4' width='4.4' height='3.4' rx='.6'/><path fill='none' stroke='currentColor' stroke-width='1.1' d='M6.8 7.6V6.4a1.2 1.2 0 0 1 2.4 0v1.2'/>"},
    SymbolEntry{"doc.richtext", "x-office-document",
                "<path " STROKE " d='M3.5 1.75h5.75l3.25 3.25v9.25h-9z'/><path " STROKE " d='M9.25 1.75V5h3.25'/><path " STROKE " d='M5.5 7.75h4M5.5 10h5M5.5 12.25h2.5'/>"},
    SymbolEntry{"doc.text", "text-x-generic",
                "<path " STROKE " d='M3.5 1.75h5.75l3.25 3.25v9.25h-9z'/><path " STROKE " d='M9.25 1.75V5h3.25'/><path " STROKE " d='M5.5 8h5M5.5 10.25h5M5.5 12.5h3'/>"},
    SymbolEntry{"doc.questionmark", "dialog-question",
                "<path " STROKE " d='M3.5 1.75h5.75l3.25 3.25v9.25h-9z'/><path " STROKE " d='M9.25 1.75V5h3.25'/><path fill='none' stroke='currentColor' stroke-width='1.3' stroke-linecap='round' d='M6.5 8a1.5 1.5 0 1 1 2.1 1.4c-.4.2-.6.5-.6.9v.2'/><circle " FILL " cx='8' cy='12.5' r='.8'/>"},
    SymbolEntry{"lock.doc", "changes-prevent",
                "<path " STROKE " d='M3.5 1.75h5.75l3.25 3.25v9.25h-9z'/><path " STROKE " d='M9.25 1.75V5h3.25'/>"
                "<rect " FILL " x='5.6' y='9' width='4.8' height='3.6' rx='.6'/><path " STROKE " d='M6.6 9V7.9a1.4 1.4 0 0 1 2.8 0V9'/>"},
    SymbolEntry{"tablecells", "x-office-spreadsheet",
                "<rect " STROKE " x='1.75' y='2.75' width='12.5' height='10.5' rx='1'/><path " STROKE " d='M1.75 6.25h12.5M1.75 9.75h12.5M6 2.75v10.5M10 2.75v10.5'/>"},
    SymbolEntry{"play.circle", "media-playback-start",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " FILL " d='M6.5 5.2v5.6L11 8z'/>"},
    SymbolEntry{"play.circle.fill", "media-playback-start",
                "<path " FILL " fill-rule='evenodd' d='M8 1.25a6.75 6.75 0 1 0 0 13.5a6.75 6.75 0 1 0 0-13.5zM6.5 5.2v5.6L11 8z'/>"},
    SymbolEntry{"text.quote", "format-text-blockquote",
                "<path " STROKE " d='M2.5 3v10M5.5 4h8M5.5 8h8M5.5 12h5'/>"},
    SymbolEntry{"text.alignleft", "format-justify-left",
                "<path " STROKE " d='M2 3.5h12M2 6.5h8M2 9.5h12M2 12.5h8'/>"},
    SymbolEntry{"arrow.up.left.and.arrow.down.right", "view-fullscreen",
                "<path " STROKE " d='M2.5 7V2.5H7M2.5 2.5L7 7M13.5 9v4.5H9M13.5 13.5L9 9'/>"},
    SymbolEntry{"checkmark.circle", "emblem-default",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " STROKE " d='M5 8.2l2 2L11 6'/>"},
    SymbolEntry{"info.circle", "dialog-information",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " STROKE " d='M8 7.2v4'/><circle " FILL " cx='8' cy='5' r='0.85'/>"},
    SymbolEntry{"xmark.octagon", "dialog-error",
                "<path " STROKE " d='M5.5 2h5L14 5.5v5L10.5 14h-5L2 10.5v-5z'/><path " STROKE " d='M6 6l4 4M10 6l-4 4'/>"},
    SymbolEntry{"bolt.trianglebadge.exclamationmark", "dialog-error",
                "<path " STROKE " d='M6.2 1.5L2.5 8h3l-.7 5 4-6.5h-3z'/>"
                "<path " STROKE " d='M11.5 8.2l3 5.3h-6z'/><path " STROKE " d='M11.5 10.2v1.3'/>"},
    SymbolEntry{"lifepreserver", "help-browser",
                "<circle " STROKE " cx='8' cy='8' r='6'/><circle " STROKE " cx='8' cy='8' r='2.6'/>"
                "<path " STROKE " d='M3.8 3.8l2.4 2.4M12.2 3.8L9.8 6.2M3.8 12.2l2.4-2.4M12.2 12.2L9.8 9.8'/>"},
    SymbolEntry{"checkmark", "object-select",
                "<path " STROKE " d='M3 8.5l3.2 3.2L13 4.8'/>"},
    SymbolEntry{"pencil", "document-edit",
                "<path " STROKE " d='M10.5 2.5l3 3L6 13H3v-3z'/><path " STROKE " d='M9 4l3 3'/>"},
    SymbolEntry{"square", "checkbox-symbolic",
                "<rect " STROKE " x='2.5' y='2.5' width='11' height='11' rx='2'/>"},
    SymbolEntry{"minus.square.fill", "checkbox-mixed-symbolic",
                "<rect " FILL " x='2' y='2' width='12' height='12' rx='2.5'/>"
                "<path fill='none' stroke='white' stroke-width='1.6' stroke-linecap='round' d='M5 8h6'/>"},
    SymbolEntry{"checkmark.square.fill", "checkbox-checked-symbolic",
                "<rect " FILL " x='2' y='2' width='12' height='12' rx='2.5'/>"
                "<path fill='none' stroke='white' stroke-width='1.6' stroke-linecap='round' stroke-linejoin='round' d='M4.8 8.2l2.2 2.2L11.2 5.8'/>"},
    SymbolEntry{"circle", "radio-symbolic",
                "<circle " STROKE " cx='8' cy='8' r='6'/>"},
    SymbolEntry{"scope", "find-location",
                "<circle " STROKE " cx='8' cy='8' r='5'/><circle " FILL " cx='8' cy='8' r='1.2'/><path " STROKE " d='M8 1v3M8 12v3M1 8h3M12 8h3'/>"},
    SymbolEntry{"square.and.arrow.up", "document-export",
                "<path " STROKE " d='M5.5 6.5H4a1 1 0 0 0-1 1v6a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1v-6a1 1 0 0 0-1-1h-1.5M8 1.5v8M5.5 4L8 1.5 10.5 4'/>"},
    SymbolEntry{"square.and.arrow.down", "document-save",
                "<path " STROKE " d='M5.5 6.5H4a1 1 0 0 0-1 1v6a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1v-6a1 1 0 0 0-1-1h-1.5M8 1.5v8M5.5 7L8 9.5 10.5 7'/>"},
    SymbolEntry{"terminal", "utilities-terminal",
                "<rect " STROKE " x='1.75' y='2.75' width='12.5' height='10.5' rx='1.5'/><path " STROKE " d='M4.5 6l2 2-2 2M8 10.5h3.5'/>"},
    SymbolEntry{"contextualmenu.and.cursorarrow", "open-menu",
                "<rect " STROKE " x='1.75' y='1.75' width='9' height='7.5' rx='1'/><path " STROKE " d='M3.75 4.25h5M3.75 6.75h5'/><path " FILL " d='M9.5 9.5l5 1.9-2.1.8-.8 2.1z'/>"},
    SymbolEntry{"bell.badge", "preferences-desktop-notification",
                "<path " STROKE " d='M3 12h10l-1.2-1.6V7.5a3.8 3.8 0 0 0-7.6 0v2.9zM6.5 14.25h3'/><circle " FILL " cx='12.5' cy='3.5' r='2.2'/>"},
    SymbolEntry{"bell.slash", "notifications-disabled",
                "<path " STROKE " d='M3 12h10l-1.2-1.6V7.5a3.8 3.8 0 0 0-7.6 0v2.9zM6.5 14.25h3'/><path " STROKE " d='M2 2l12 12'/>"},
    SymbolEntry{"eye", "view-visible",
                "<path " STROKE " d='M1.5 8S4 3.75 8 3.75 14.5 8 14.5 8 12 12.25 8 12.25 1.5 8 1.5 8z'/><circle " STROKE " cx='8' cy='8' r='2'/>"},
    SymbolEntry{"timeline.selection", "media-playlist-repeat",
                "<path " STROKE " d='M1.5 8h3M11.5 8h3M5 3.5v9M11 3.5v9'/><rect " FILL " x='5' y='6.25' width='6' height='3.5' rx='.6' opacity='.45'/>"},
    SymbolEntry{"film.badge.exclamationmark", "video-x-generic",
                "<rect " STROKE " x='1.5' y='3' width='10' height='9' rx='1.2'/><path " STROKE " d='M4 3v9M9 3v9M1.5 7.5h10'/>"
                "<path " STROKE " d='M14 9v3M14 14.5h0'/>"},
    SymbolEntry{"wifi.slash", "network-wireless-offline",
                "<path " STROKE " d='M1.5 6.2a9.5 9.5 0 0 1 13 0M3.8 8.7a6.2 6.2 0 0 1 8.4 0M6.1 11.1a2.9 2.9 0 0 1 3.8 0'/>"
                "<circle " FILL " cx='8' cy='13.4' r='1'/><path " STROKE " d='M2 2l12 12'/>"},
    SymbolEntry{"exclamationmark.icloud", "weather-overcast",
                "<path " STROKE " d='M4.5 12.5a3 3 0 0 1-.3-6 4.2 4.2 0 0 1 8.1 1.1 2.5 2.5 0 0 1-.3 4.9z'/>"
                "<path " STROKE " d='M8 6.8v2.6M8 11h0'/>"},
    SymbolEntry{"icloud.and.arrow.down", "folder-download",
                "<path " STROKE " d='M4.5 12.5a3 3 0 0 1-.3-6 4.2 4.2 0 0 1 8.1 1.1 2.5 2.5 0 0 1-.3 4.9z'/>"
                "<path " STROKE " d='M8 6.2v4.4M6.3 9l1.7 1.7L9.7 9'/>"},
    SymbolEntry{"arrow.down.circle", "go-down",
                "<circle " STROKE " cx='8' cy='8' r='6.25'/><path " STROKE " d='M8 4.5v6.5M5.5 8.75L8 11.25l2.5-2.5'/>"},
    SymbolEntry{"text.badge.exclamationmark", "dialog-warning",
                "<path " STROKE " d='M1.75 4h7M1.75 7h7M1.75 10h5M1.75 13h5'/><path " STROKE " d='M12.5 3v6M12.5 12.5h0'/>"},
    SymbolEntry{"line.3.horizontal.decrease.circle", "view-filter",
                "<circle " STROKE " cx='8' cy='8' r='6.25'/><path " STROKE " d='M4.75 6h6.5M6 8.25h4M7.25 10.5h1.5'/>"},
    // The transport's play, pause and five-second skips.
    SymbolEntry{"play.fill", "media-playback-start", "<path " FILL " d='M4.5 2.4v11.2a.6.6 0 0 0 .9.5l8.6-5.6a.6.6 0 0 0 0-1L5.4 1.9a.6.6 0 0 0-.9.5z'/>"},
    SymbolEntry{"pause.fill", "media-playback-pause",
                "<rect " FILL " x='3.75' y='2.5' width='3' height='11' rx='.7'/><rect " FILL " x='9.25' y='2.5' width='3' height='11' rx='.7'/>"},
    SymbolEntry{"gobackward.5", "media-seek-backward",
                "<path " STROKE " d='M8 2.5a5.5 5.5 0 1 1-5.5 5.5'/><path " STROKE " d='M9.6 1 7.8 2.5l1.8 1.5'/>"
                "<text " FILL " x='8.2' y='10.9' font-family='sans-serif' font-size='6.5' text-anchor='middle'>5</text>"},
    SymbolEntry{"goforward.5", "media-seek-forward",
                "<path " STROKE " d='M8 2.5a5.5 5.5 0 1 0 5.5 5.5'/><path " STROKE " d='M6.4 1l1.8 1.5L6.4 4'/>"
                "<text " FILL " x='7.8' y='10.9' font-family='sans-serif' font-size='6.5' text-anchor='middle'>5</text>"},
    // The video viewer's snapshot and full-screen controls (zoom and more actions are the image viewer's).
    SymbolEntry{"camera", "camera-photo",
                "<path " STROKE " d='M2.5 5h2.2l1.3-1.75h4L11.3 5h2.2a1 1 0 0 1 1 1v6.25a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1z'/>"
                "<circle " STROKE " cx='8' cy='8.9' r='2.4'/>"},
    SymbolEntry{"macwindow", "view-fullscreen",
                "<rect " STROKE " x='1.75' y='2.75' width='12.5' height='10.5' rx='1.5'/><path " STROKE " d='M1.75 5.75h12.5'/>"},
    // The Moment Watch builder: its messages and the chips of a rule's structure.
    SymbolEntry{"exclamationmark.circle", "dialog-error",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " STROKE " d='M8 4.8v3.8'/><circle " FILL " cx='8' cy='11.2' r='0.85'/>"},
    SymbolEntry{"checklist", "view-list-details",
                "<path " STROKE " d='M1.8 4l1.3 1.3L5.5 2.8M1.8 10l1.3 1.3 2.4-2.5'/><path " STROKE " d='M8 4h6.2M8 10.2h6.2'/>"},
    SymbolEntry{"list.bullet", "view-list-text",
                "<circle " FILL " cx='2.8' cy='3.5' r='1'/><circle " FILL " cx='2.8' cy='8' r='1'/><circle " FILL " cx='2.8' cy='12.5' r='1'/>"
                "<path " STROKE " d='M6 3.5h8M6 8h8M6 12.5h8'/>"},
    SymbolEntry{"minus.circle", "list-remove",
                "<circle " STROKE " cx='8' cy='8' r='6'/><path " STROKE " d='M5 8h6'/>"},
    SymbolEntry{"text.word.spacing", "format-text-direction-ltr",
                "<path " STROKE " d='M1.5 4.5h3.5M3.25 4.5v7M11 4.5h3.5M12.75 4.5v7'/><path " STROKE " d='M6.5 9.5l-1 1 1 1M9.5 9.5l1 1-1 1M5.5 10.5h5'/>"},
};

#undef STROKE
#undef FILL

// Finds the row for a name, or null when there is none. The pointer leads into the constant table,
// so it stays valid for the whole run and nobody frees it. The functions below that take a symbol
// name all come through here, which keeps them agreed on what counts as known.
const SymbolEntry* entry(std::string_view name) {
    // The scan runs in table order and stops at the first match, so if two rows share a name, the
    // earlier one decides both the theme name and the drawing. The loop variable must stay a
    // reference: the address of a by-value copy would dangle as soon as the function returned.
    for (const auto& symbol : kSymbols)
        if (symbol.name == name) return &symbol;
    // There is no nearest match and no placeholder, so callers must test for null before they read
    // a field.
    return nullptr;
}

// Keeps the drawing's shape and alpha, replaces its colour.
QPixmap tinted(QPixmap pixmap, const QColor& tint) {
    // The pixmap came in by value and Qt shares pixel data between copies until one is painted on.
    // Opening the painter detaches this copy, so other holders of the same image, such as an
    // icon's cache, keep their colours.
    QPainter painter(&pixmap);
    // SourceIn keeps the fill only where the pixmap already has alpha, and scales it by that
    // alpha. Under an opaque tint, a pixel at alpha 0.5 becomes the tint at 0.5 and a clear pixel
    // stays clear. With the painter's default mode the fill below would cover the shape with a
    // solid rectangle, so the mode has to be set first.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The icon's own colours are all lost, so a multicoloured theme icon becomes a silhouette. The
    // tint's alpha counts as well: a tint at 0.45 over a pixel at 0.5 leaves 0.225. That is how
    // the faded tint from symbolIcon reaches themed icons.
    painter.fillRect(pixmap.rect(), tint);
    return pixmap;
}

}  // namespace

// Gives one name per table row, in table order. The span points into a static array, so callers
// may keep it for the rest of the run, and its const elements stop them from changing the shared
// list.
std::span<const std::string_view> knownSymbolNames() {
    // Built on the first call and reused by later ones. C++ runs the initialiser of a local static
    // once, even if several threads arrive together. Without static, the returned span would refer
    // to an array that is gone when the function returns.
    static const auto names = [] {
        // The length comes from the table at compile time, so the list can't fall out of step when
        // a row is added, and no heap memory is needed.
        std::array<std::string_view, kSymbols.size()> out{};
        // Copies only a pointer and a length for each name; the characters stay in the table's
        // literals, which outlive the array.
        for (std::size_t i = 0; i < kSymbols.size(); ++i) out[i] = kSymbols[i].name;
        return out;
    }();
    return names;
}

// Translates a symbol name into the desktop theme's naming, for example scissors into edit-cut. It
// doesn't ask whether the current theme has such an icon; symbolPixmap makes that check itself.
QString freedesktopIconName(std::string_view symbolName) {
    const auto* symbol = entry(symbolName);
    // An unknown name gives a null QString. No row has an empty theme name, so isEmpty() is enough
    // to tell an unknown symbol from a known one.
    return symbol ? QString::fromLatin1(symbol->themeName) : QString();
}

// Returns a complete SVG document that is still untinted: currentColor stays in the text, and
// symbolPixmap swaps in the real colour. Other users of the result have to settle the colour
// themselves. The theme plays no part here, so the drawing is the same on each desktop.
QByteArray symbolFallbackSvg(std::string_view symbolName) {
    const auto* symbol = entry(symbolName);
    // Returns an empty array and not a wrapper with nothing in it, since that would be a valid but
    // blank picture, which a caller could hardly tell from a real symbol.
    if (!symbol) return {};
    // The first operand has to be a QByteArray, because C++ can't add a literal and a const char*
    // pointer; from there on, + joins bytes. The viewBox fixes the coordinates at 16 by 16
    // whatever size is rendered, so table rows never deal with scale: on a 32-pixel target a 1.5
    // stroke comes out 3 pixels wide. The xmlns attribute is what marks the elements as SVG to an
    // XML parser.
    return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>") +
           symbol->body + "</svg>";
}

// Draws one symbol at a size in device-independent pixels, with devicePixelRatio real pixels to
// each of them along either axis. It tries the theme's icon first if source allows that, and uses
// the built-in drawing when the theme route is off or yields nothing. Both routes work in real
// pixels and set the ratio on the result as their last step.
QPixmap symbolPixmap(std::string_view symbolName, const QColor& tint, QSize size, qreal devicePixelRatio,
                     TovrinSymbolSource source) {
    const auto* symbol = entry(symbolName);
    // An unknown name, or a size with a zero or negative side, gives a null pixmap. The test has
    // to come first: the lines below read the row through symbol, and a painter can't draw on a
    // pixmap without any pixels.
    if (!symbol || size.isEmpty()) return {};
    // From here on, lengths are in real pixels. QSize times a factor rounds each side to the
    // nearest integer: 16 by 16 at 1.5 gives 24 by 24, while a side of 15 at 1.5 is 22.5 and
    // becomes 23.
    const QSize pixels = size * devicePixelRatio;
    // The source is tested first, so with any value but themeFirst the theme isn't searched at all
    // and the drawing is used.
    if (source == TovrinSymbolSource::themeFirst && QIcon::hasThemeIcon(QString::fromLatin1(symbol->themeName))) {
        // Asks for the size in real pixels. A 16-point icon at ratio 2 needs a 32-pixel image; a
        // 16-pixel one stretched to that size would look blurred.
        QPixmap themed = QIcon::fromTheme(QString::fromLatin1(symbol->themeName)).pixmap(pixels);
        // A theme can list an icon and still yield no image. In that case control drops out of
        // this block to the built-in drawing, so the caller doesn't get a blank.
        if (!themed.isNull()) {
            // QIcon may return less than the size asked for, so the image is scaled to fit the
            // target. Keeping the aspect ratio can leave one side short, and no padding is added:
            // a 32 by 16 icon in a 16 by 16 target becomes 16 by 8. Tinting comes after scaling,
            // so the edge pixels that smoothing blends get the pure tint and differ only in alpha.
            themed = tinted(themed.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation), tint);
            // Tells Qt how dense the image is: 32 pixels at ratio 2 are laid out as 16. Left at 1,
            // the icon would show at twice its intended size.
            themed.setDevicePixelRatio(devicePixelRatio);
            return themed;
        }
    }
    // White inner marks stay white on filled shapes, so the tint goes into the
    // SVG text rather than over the whole pixmap.
    QByteArray svg = symbolFallbackSvg(symbolName);
    // HexRgb writes #rrggbb and drops the alpha, so opaque red and half-transparent red both give
    // #ff0000; the painter's opacity brings the alpha back further down. This must happen before
    // the renderer parses the text, because later changes to svg wouldn't reach it.
    svg.replace("currentColor", tint.name(QColor::HexRgb).toLatin1());
    // A QByteArray is parsed as the SVG text itself, whereas a QString argument would be taken for
    // the name of a file to load.
    QSvgRenderer renderer(svg);
    // Sized in real pixels with the ratio still at 1, so painter units and pixels are the same
    // thing until the drawing is done.
    QPixmap pixmap(pixels);
    // A new QPixmap starts with undefined contents, so without this fill, leftover memory could
    // show around the symbol. A transparent fill also gives the pixmap an alpha channel, which
    // lets the background through.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the ratio is set and the pixmap is handed back;
        // both steps need the drawing to be finished.
        QPainter painter(&pixmap);
        // Curves, diagonals and 1.5-unit strokes often end between two pixels at small sizes;
        // without smoothing their edges would look jagged.
        painter.setRenderHint(QPainter::Antialiasing);
        // Restores the alpha that the #rrggbb text couldn't carry. A tint at alpha 128 of 255
        // draws at about 0.5. It covers the whole drawing, white inner marks included, so a faded
        // pause.circle.fill fades as one piece and its bars don't stand out. It has to be set
        // before render, as it affects only later drawing.
        painter.setOpacity(tint.alphaF());
        // Maps the 16 by 16 viewBox onto the whole pixmap, each axis on its own. A square size
        // keeps the proportions, while 32 by 16 draws the symbol twice as wide as it is high. The
        // themed route differs here: it keeps the aspect ratio and may return a smaller image.
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    // This has to follow the drawing. With ratio 2 set beforehand, the painter would count in
    // device-independent units, and the 32-unit target would span 64 real pixels. A 32-pixel
    // pixmap would then hold only the top left quarter of the symbol.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

// Builds an icon from four ready-made pixmaps: normal and disabled, each at ratio 1 and 2. They
// are rendered here and now, so a later change of theme or tint doesn't reach an icon that already
// exists; it has to be built again.
QIcon symbolIcon(std::string_view symbolName, const QColor& tint, QSize size, TovrinSymbolSource source) {
    // Gives a null icon, which callers can detect with isNull(), and saves four calls that would
    // each return a null pixmap.
    if (!entry(symbolName)) return {};
    QIcon icon;
    // A 16 by 16 icon ends up with images of 16 and 32 pixels, and QIcon chooses between them to
    // suit the screen. A ratio in between, such as 1.5, has no image of its own and is served from
    // these two.
    for (const qreal ratio : {1.0, 2.0}) {
        // The normal image carries the tint as given. The active and selected modes get none of
        // their own, so QIcon falls back on the images it has.
        icon.addPixmap(symbolPixmap(symbolName, tint, size, ratio, source), QIcon::Normal);
        // Starts from the caller's tint on each pass. Carrying the faded colour over to the second
        // pass would compound it, and the ratio 2 image would get 0.45 times 0.45, about 0.2, and
        // look paler than the ratio 1 image.
        QColor faded = tint;
        // Scales the alpha instead of replacing it, so a translucent tint also becomes fainter
        // when disabled: 1.0 turns into 0.45 and 0.5 into 0.225. The product can't leave the range
        // 0 to 1 that setAlphaF accepts.
        faded.setAlphaF(tint.alphaF() * 0.45);
        // With a disabled image of its own, the icon doesn't depend on the greyed version that Qt
        // would otherwise generate, and a disabled symbol keeps its hue. Both routes in
        // symbolPixmap respect the lower alpha, the themed one through its fill and the drawn one
        // through the painter's opacity.
        icon.addPixmap(symbolPixmap(symbolName, faded, size, ratio, source), QIcon::Disabled);
    }
    // With an empty size, symbolPixmap returned null pixmaps throughout. QIcon ignores those, so
    // the icon is null in that case too.
    return icon;
}

}  // namespace tovrin
