#pragma once
// The thin bar over a viewer while a Moment playlist plays
// ("viewer.moment-playlist", 34 high): the repeat symbol in the accent
// colour, which Moment of how many plays from which file and that it
// loops, and "Stop Playing Moments" ("viewer.moment-playlist.stop"), which
// ends the playlist and pauses both players. Hidden, taking no space, while
// no playlist exists; follows the playlist's position.
//
//   auto* bar = new MomentPlaylistBar(state.watches(), viewerColumn);
//
// Main thread only.

#include "Tovrin/observation/binder.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tovrin {

class MomentWatchesModel;

class MomentPlaylistBar final : public QWidget {
    Q_OBJECT
public:
    explicit MomentPlaylistBar(MomentWatchesModel& watches, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    QPushButton* stopButton() const { return m_stop; }
    // Runs a pending refresh now.
    void flush();

private:
    void refresh();

    MomentWatchesModel& m_watches;
    Binder m_binder;
    QLabel* m_text = nullptr;
    QPushButton* m_stop = nullptr;
};

}  // namespace tovrin
