// The one volume and mute rule of the viewer models, from a given state
// through one request to the whole resulting state.
#include "Tovrin/playback/playback_volume.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace tovrin {
namespace {

// The non-finite inputs separate refusal from clamping: a finite value outside 0 to 1 is held to
// the nearest bound and stored, while NaN and both infinities leave the state untouched.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

std::function<bool(PlaybackVolume&)> volumeTo(float v) {
    return [v](PlaybackVolume& s) { return s.setVolume(v); };
}
// Gives setMuted the same shape as volumeTo. A mute request reports no refusal here, so the
// wrapper answers true and its rows expect stored to be true.
std::function<bool(PlaybackVolume&)> mutedTo(bool muted) {
    return [muted](PlaybackVolume& s) {
        s.setMuted(muted);
        return true;
    };
}

TEST(PlaybackVolumeTest, EachRequestFromEachStateGivesTheWholeNextState) {
    struct Case {
        const char* what;
        PlaybackVolume from;
        std::function<bool(PlaybackVolume&)> request;
        bool stored;
        PlaybackVolume to;
        float audible;
    };
    // A state reads volume, isMuted, lastAudibleVolume. From {0.5, false, 0.5}, a request for -0.2
    // is held to 0, which mutes but leaves 0.5 remembered; from {0, true, 0.4}, unmuting finds
    // volume 0 and takes 0.4 back. The last row leaves the third field at its default, from which
    // unmuting gives 1.
    const std::vector<Case> cases = {
        {"0 mutes and keeps the last audible volume", {0.6f, false, 0.6f}, volumeTo(0), true, {0, true, 0.6f}, 0},
        {"a volume above 0 unmutes and is remembered", {0, true, 0.6f}, volumeTo(0.4f), true, {0.4f, false, 0.4f}, 0.4f},
        {"above 1 is held to 1", {0.5f, false, 0.5f}, volumeTo(1.7f), true, {1, false, 1}, 1},
        {"below 0 is held to 0 and mutes", {0.5f, false, 0.5f}, volumeTo(-0.2f), true, {0, true, 0.5f}, 0},
        {"NaN is not stored", {0.5f, false, 0.5f}, volumeTo(kNaN), false, {0.5f, false, 0.5f}, 0.5f},
        {"NaN does not unmute", {0.5f, true, 0.5f}, volumeTo(kNaN), false, {0.5f, true, 0.5f}, 0},
        {"infinity is not stored", {0.5f, false, 0.5f}, volumeTo(kInfinity), false, {0.5f, false, 0.5f}, 0.5f},
        {"minus infinity does not mute", {0.5f, false, 0.5f}, volumeTo(-kInfinity), false, {0.5f, false, 0.5f}, 0.5f},
        {"muting keeps the volume and remembers it", {0.3f, false, 1}, mutedTo(true), true, {0.3f, true, 0.3f}, 0},
        {"muting at 0 keeps the last audible volume", {0, false, 0.7f}, mutedTo(true), true, {0, true, 0.7f}, 0},
        {"unmuting keeps a volume above 0", {0.3f, true, 0.8f}, mutedTo(false), true, {0.3f, false, 0.8f}, 0.3f},
        {"unmuting at 0 restores the last audible volume", {0, true, 0.4f}, mutedTo(false), true, {0.4f, false, 0.4f}, 0.4f},
        {"unmuting at 0, never set, restores 1", PlaybackVolume{0, true}, mutedTo(false), true, {1, false, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The request changes the state in place, so it works on a copy and the row stays as
        // written.
        PlaybackVolume state = c.from;
        EXPECT_EQ(c.request(state), c.stored);
        EXPECT_FLOAT_EQ(state.volume, c.to.volume);
        EXPECT_EQ(state.isMuted, c.to.isMuted);
        EXPECT_FLOAT_EQ(state.lastAudibleVolume, c.to.lastAudibleVolume);
        EXPECT_FLOAT_EQ(state.audibleVolume(), c.audible);
    }
}

// Setting 0 while already muted must not overwrite the remembered volume: 0.4 is remembered first,
// muting keeps it, 0 becomes the volume, and unmuting at 0 brings 0.4 back.
TEST(PlaybackVolumeTest, AMuteRoundTripAfterSilencingRestoresTheVolumeBeforeIt) {
    PlaybackVolume v;
    ASSERT_TRUE(v.setVolume(0.4f));
    v.setMuted(true);
    ASSERT_TRUE(v.setVolume(0));
    v.setMuted(false);
    EXPECT_FLOAT_EQ(v.volume, 0.4f);
    EXPECT_FALSE(v.isMuted);
    EXPECT_FLOAT_EQ(v.audibleVolume(), 0.4f);
}

}  // namespace
}  // namespace tovrin
