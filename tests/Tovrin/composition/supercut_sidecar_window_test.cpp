// The sidecar window of a single clip.
#include "Tovrin/composition/sidecarwindow/supercut_sidecar_window.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The range counts seconds in the source and the offset and duration count seconds in the output:
// 12 to 20 in the talk is 8 s, placed at output time 0. The transcript must come through equal to
// the one passed in.
TEST(SupercutSidecarWindowTest, ASingleClipStartsTheOutputWithItsTranscript) {
    TranscriptDocument transcript;
    transcript.sourceURL = "/m/Talk.mov";
    transcript.assetID = "asset-1";
    const auto window = SupercutSidecarWindow::singleClip("/m/Talk.mov", transcript, {12, 20}, 8);
    EXPECT_EQ(window.sourcePath, "/m/Talk.mov");
    ASSERT_TRUE(window.source);
    EXPECT_EQ(*window.source, transcript);
    EXPECT_EQ(window.range, (ClipRange{12, 20}));
    EXPECT_EQ(window.outputOffset, 0.0);
    EXPECT_EQ(window.outputDuration, 8.0);
}

}  // namespace
}  // namespace tovrin
