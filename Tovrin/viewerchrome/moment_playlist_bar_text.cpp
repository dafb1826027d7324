/*
 * Builds the playlist bar's line from the current entry and the entry count.
 */
#include "Tovrin/viewerchrome/moment_playlist_bar_text.h"

#include <QFile>

#include <filesystem>

namespace tovrin {

std::optional<QString> momentPlaylistBarText(const std::optional<MomentPlaylist>& playlist) {
    if (!playlist) return std::nullopt;
    const auto& entries = playlist->entries();
    const auto index = static_cast<std::size_t>(playlist->currentIndex());
    const QString fileName =
        QFile::decodeName(std::filesystem::path(entries.at(index).mediaURL).filename().native().c_str());
    // The file name goes in last, so a "%1" within it is not taken for a place marker by a later
    // arg().
    return QStringLiteral("Moment %1 of %2 \u00B7 %3 \u00B7 Looping")
        .arg(playlist->currentIndex() + 1)
        .arg(static_cast<qint64>(entries.size()))
        .arg(fileName);
}

}  // namespace tovrin
