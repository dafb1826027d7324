/*
 * Checks the words and symbol names for the volume control and the viewer's buttons by calling the
 * label functions directly, with no widget. The speaker symbol depends on volume and mute
 * together, the mute label on mute alone and the spoken percent on volume alone. Volumes beyond 0
 * to 1 read as the nearer end, and not a number reads as 0.
 */
#include "Tovrin/viewerchrome/viewer_chrome_labels.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

namespace V = ViewerVolumeLabels;

TEST(ViewerVolumeLabelsTest, SymbolLabelAndSpokenPercentFollowVolumeAndMute) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float volume;
        bool muted;
        const char* symbol;
        const char* label;
        const char* spoken;
    };
    // The percent is cut, not rounded: 0.4999 is spoken as 49. The 0.57 row needs the product
    // rounded to float, which gives 57; in double, 0.57f times 100 is about 56.9999993 and would
    // be cut to 56. Any volume above 0 shows a wave, even when it is spoken as 0 percent, and the
    // second wave starts at exactly 0.5.
    const Case cases[] = {
        // Silent but not muted: slashed, and still offers to mute.
        {0.0f, false, "speaker.slash.fill", "Mute", "0 percent"},
        {0.0001f, false, "speaker.wave.1.fill", "Mute", "0 percent"},
        {0.4999f, false, "speaker.wave.1.fill", "Mute", "49 percent"},
        {0.5f, false, "speaker.wave.2.fill", "Mute", "50 percent"},
        {0.57f, false, "speaker.wave.2.fill", "Mute", "57 percent"},
        {0.999f, false, "speaker.wave.2.fill", "Mute", "99 percent"},
        {1.0f, false, "speaker.wave.2.fill", "Mute", "100 percent"},
        // Muted at any volume: slashed, and offers to unmute; the percent stays the volume's.
        {0.0f, true, "speaker.slash.fill", "Unmute", "0 percent"},
        {0.3f, true, "speaker.slash.fill", "Unmute", "30 percent"},
        {1.0f, true, "speaker.slash.fill", "Unmute", "100 percent"},
        // Outside 0…1: held to it; not a number reads as silence.
        {-0.2f, false, "speaker.slash.fill", "Mute", "0 percent"},
        {1.7f, false, "speaker.wave.2.fill", "Mute", "100 percent"},
        {kInf, false, "speaker.wave.2.fill", "Mute", "100 percent"},
        {-kInf, false, "speaker.slash.fill", "Mute", "0 percent"},
        {kNaN, false, "speaker.slash.fill", "Mute", "0 percent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << (c.muted ? " muted" : ""));
        EXPECT_EQ(V::speakerSymbolName(c.volume, c.muted), c.symbol);
        EXPECT_EQ(V::muteLabel(c.muted).toStdString(), c.label);
        EXPECT_EQ(V::spokenValue(c.volume).toStdString(), c.spoken);
    }
}

TEST(ViewerVolumeLabelsTest, ShownVolumeIsAlwaysWithinTheSlidersRange) {
    for (const float volume : {-1.0f, 0.0f, 0.25f, 1.0f, 3.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity()}) {
        const float shown = V::shownVolume(volume);
        // A result that is not a number would fail both checks, since every ordered comparison
        // with it is false.
        EXPECT_GE(shown, 0.0f) << volume;
        EXPECT_LE(shown, 1.0f) << volume;
    }
    // Guards against a function that meets the bounds by returning a constant: a volume already in
    // range must come back unchanged.
    EXPECT_EQ(V::shownVolume(0.25f), 0.25f);
}

TEST(ViewerButtonLabelsTest, HelpTextsAndTheTranscriptToggleLabel) {
    EXPECT_EQ(viewerHelpText("Fit", "Ctrl+0 or 0").toStdString(), "Fit (Ctrl+0 or 0)");
    EXPECT_EQ(viewerHelpText("Mute", "M").toStdString(), "Mute (M)");
    // Without a key the parentheses go too, along with the space before them.
    EXPECT_EQ(viewerHelpText("Move to Trash", "").toStdString(), "Move to Trash");
    EXPECT_EQ(ViewerButtonLabels::transcriptToggleLabel(true).toStdString(), "Hide Transcript");
    EXPECT_EQ(ViewerButtonLabels::transcriptToggleLabel(false).toStdString(), "Show Transcript");
}

}  // namespace
}  // namespace tovrin
