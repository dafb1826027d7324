/*
 * Offers a key press to a chain of handlers in fixed order: the transcript while it holds the
 * keyboard focus, the shared key rows, Space, the zoom characters, and last the letter switch. The
 * first one to take the press ends the chain. Letters are matched on the lower-cased character
 * from videoKeyCharacter(), so the switch needs one case per letter.
 */
#include "Tovrin/videoviewer/videoviewer_control/video_viewer_key_map.h"

#include <Qt>

#include <algorithm>

namespace tovrin {

QChar videoKeyCharacter(const VideoKeyPress& press) {
    // From the key, not the text: Shift or a held modifier changes the text.
    if (press.key >= Qt::Key_Space && press.key <= Qt::Key_AsciiTilde) return QChar(press.key).toLower();
    if (press.text.size() == 1) return press.text.at(0).toLower();
    return QChar();
}

namespace {

bool momentKeysUsable(VideoKeyCommands& commands) { return commands.loadedURL() && commands.hasTagStore(); }

}  // namespace

bool handleVideoViewerKey(const VideoKeyPress& press, VideoKeyCommands& commands) {
    if (commands.isTranscriptKeyboardFocused() && commands.performTranscriptKey(press)) return true;
    // An empty optional lets the chain go on; a contained false ends it here and passes the press.
    if (const auto handled = handleViewerKeyRows(press, commands)) return *handled;
    if (press.key == Qt::Key_Space) {
        commands.togglePlayback();
        return true;
    }
    const char16_t character = videoKeyCharacter(press).unicode();
    if (handleViewerZoomCharacter(character, commands)) return true;
    switch (character) {
    case 'j':
        commands.seek(commands.currentTime() - kVideoKeySkipSeconds);
        return true;
    case 'k':
        commands.togglePlayback();
        return true;
    case 'l':
        commands.seek(commands.currentTime() + kVideoKeySkipSeconds);
        return true;
    case 'm':
        commands.setMuted(!commands.isMuted());
        return true;
    case 'f':
        commands.toggleImmersive();
        return true;
    case 'i': {
        if (!momentKeysUsable(commands)) return false;
        // Clamped at the start of the file: a position of -0.2 is marked as 0.
        commands.setPendingStart(*commands.loadedURL(), std::max(0.0, commands.currentTime()));
        return true;
    }
    case 'o': {
        if (!momentKeysUsable(commands)) return false;
        const auto file = *commands.loadedURL();
        // Runs before currentTime() is read below, so the end mark takes the position as the pause
        // left it.
        if (commands.hasPendingStartOf(file)) commands.pauseForEndMark();
        commands.markTagRangeBoundary(file, commands.currentTime());
        return true;
    }
    default:
        return false;
    }
}

}  // namespace tovrin
