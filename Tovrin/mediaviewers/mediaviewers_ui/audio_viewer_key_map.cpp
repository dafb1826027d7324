/*
 * Decides what a key press does in the audio viewer and carries it out on the application state. A
 * focused transcript gets the press first, then the rows shared by the viewers, then the three
 * letters handled here. The letters "i" and "o" work on the loaded file and need a tag store;
 * lacking either, the press passes. The command methods look up the model on each call, so without
 * one, queries give 0, false or nothing and actions do nothing.
 */
#include "Tovrin/mediaviewers/mediaviewers_ui/audio_viewer_key_map.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"

#include <Qt>

#include <algorithm>

namespace tovrin {

bool handleAudioViewerKey(const VideoKeyPress& press, AudioKeyCommands& commands) {
    // The transcript has to come before the shared rows, or a key known to both would never reach
    // it. A press it does not take still goes through the rest.
    if (commands.isTranscriptKeyboardFocused() && commands.performTranscriptKey(press)) return true;
    if (const auto handled = handleViewerKeyRows(press, commands)) return *handled;
    const auto momentKeysUsable = [&] { return commands.loadedURL() && commands.hasTagStore(); };
    switch (videoKeyCharacter(press).unicode()) {
    case 'm':
        commands.setMuted(!commands.isMuted());
        return true;
    case 'i':
        if (!momentKeysUsable()) return false;
        // A position below zero is stored as 0, so a start mark never lies before the file's
        // beginning.
        commands.setPendingStart(*commands.loadedURL(), std::max(0.0, commands.currentTime()));
        return true;
    case 'o': {
        if (!momentKeysUsable()) return false;
        const auto file = *commands.loadedURL();
        // Asked before the boundary is marked, because marking may change the pending start. With
        // a start waiting, "o" stops playback first; with none, the boundary is marked while
        // playback goes on. The time is read after the pause.
        if (commands.hasPendingStartOf(file)) commands.pause();
        commands.markTagRangeBoundary(file, commands.currentTime());
        return true;
    }
    default:
        return false;
    }
}

AppAudioKeyCommands::AppAudioKeyCommands(AppStateAreas& appState, Transcript transcript)
    : m_appState(appState), m_transcript(std::move(transcript)) {}

// Either callback may be left empty: the transcript then counts as unfocused, or as not having
// taken the key.
bool AppAudioKeyCommands::isTranscriptKeyboardFocused() const {
    return m_transcript.isKeyboardFocused && m_transcript.isKeyboardFocused();
}
double AppAudioKeyCommands::currentTime() const {
    const auto& audio = m_appState.viewers().audioViewerState();
    return audio ? audio->currentTime() : 0;
}
bool AppAudioKeyCommands::isMuted() const {
    const auto& audio = m_appState.viewers().audioViewerState();
    return audio && audio->isMuted();
}
std::optional<std::filesystem::path> AppAudioKeyCommands::loadedURL() const {
    const auto& audio = m_appState.viewers().audioViewerState();
    if (!audio || !audio->loadedURL()) return std::nullopt;
    return std::filesystem::path(audio->loadedURL()->toLocalFile().toStdString());
}
// A store is requested anew on each call just to learn whether one can be had, so the answer
// follows the current state.
bool AppAudioKeyCommands::hasTagStore() const { return bool(m_appState.services().userTags().makeStore()); }
bool AppAudioKeyCommands::hasPendingStartOf(const std::filesystem::path& file) const {
    return m_appState.tags().pendingTagRangeStartSeconds(file).has_value();
}
bool AppAudioKeyCommands::performTranscriptKey(const VideoKeyPress& press) {
    return m_transcript.perform && m_transcript.perform(press);
}
void AppAudioKeyCommands::moveToTrash() { m_appState.fileActions().requestMoveToTrash(CullingSource::audioViewer); }
void AppAudioKeyCommands::showPreviousItem() { m_appState.browser().showPreviousViewerItem(); }
void AppAudioKeyCommands::showNextItem() { m_appState.browser().showNextViewerItem(); }
void AppAudioKeyCommands::setMuted(bool muted) {
    if (const auto& audio = m_appState.viewers().audioViewerState()) audio->setMuted(muted);
}
void AppAudioKeyCommands::setPendingStart(const std::filesystem::path& file, double seconds) {
    // This sets the pending start itself, whereas "o" goes through markTagRangeBoundary and leaves
    // it to the tags state what the boundary does.
    m_appState.tags().setPendingTagRangeStart(PendingTagRangeStart{file, seconds});
}
void AppAudioKeyCommands::pause() {
    if (const auto& audio = m_appState.viewers().audioViewerState()) audio->pause();
}
void AppAudioKeyCommands::markTagRangeBoundary(const std::filesystem::path& file, double seconds) {
    m_appState.tags().markTagRangeBoundary(file, std::nullopt, seconds);
}

}  // namespace tovrin
