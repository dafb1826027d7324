#pragma once
// The volume and mute rule every viewer model follows: a volume is held to
// 0 ... 1, setting 0 mutes and anything above it unmutes and is remembered,
// unmuting at 0 brings back the last audible volume, and a volume that is
// not a number is not stored. The models keep the fields in their observed
// properties and pass them through here.
//
//   PlaybackVolume v{m_volume.get(), m_isMuted.get(), m_lastAudibleVolume};
//   if (!v.setVolume(requested)) return;   // NaN or infinity: nothing changes
//   m_volume.set(v.volume); m_isMuted.set(v.isMuted); m_lastAudibleVolume = v.lastAudibleVolume;
//   player->setVolume(v.audibleVolume());

#include <algorithm>
#include <cmath>

namespace tovrin {

struct PlaybackVolume {
    float volume = 1;
    bool isMuted = false;
    // What unmuting at volume 0 restores.
    float lastAudibleVolume = 1;

    // False (and nothing changed) when volume is not finite.
    bool setVolume(float requested) {
        if (!std::isfinite(requested)) return false;
        volume = std::clamp(requested, 0.0f, 1.0f);
        if (volume > 0) {
            lastAudibleVolume = volume;
            isMuted = false;
        } else {
            isMuted = true;
        }
        return true;
    }

    void setMuted(bool muted) {
        if (muted) {
            if (volume > 0) lastAudibleVolume = volume;
            isMuted = true;
        } else {
            if (volume == 0) volume = lastAudibleVolume;
            isMuted = false;
        }
    }

    // What a player with a single volume control is given.
    float audibleVolume() const { return isMuted ? 0.0f : volume; }

    friend bool operator==(const PlaybackVolume&, const PlaybackVolume&) = default;
};

}  // namespace tovrin
