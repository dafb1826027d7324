#pragma once
// What the Moment playlist bar says: which Moment of how many plays, from
// which file, and that the playlist loops; nothing while no playlist exists.
//
//   momentPlaylistBarText(state.momentPlaylist());  // "Moment 2 of 5 · Interview.mov · Looping"
//
// Pure; any thread.

#include "Tovrin/momentwatch/moment_playlist.h"

#include <QString>

#include <optional>

namespace tovrin {

namespace MomentPlaylistBarLabels {
inline constexpr char stopTitle[] = "Stop Playing Moments";
inline constexpr char repeatSymbol[] = "repeat";
inline constexpr int height = 34;
inline constexpr int horizontalInset = 16;
inline constexpr int spacing = 10;
}  // namespace MomentPlaylistBarLabels

// The file name is the last component of the current entry's path, its
// bytes read as the file system's encoding. Shown as is, not translated.
std::optional<QString> momentPlaylistBarText(const std::optional<MomentPlaylist>& playlist);

}  // namespace tovrin
