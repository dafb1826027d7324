#include "Tovrin/mediaviewers/video_viewer_state.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

FileItem video(const char* path) {
    FileItem item = FileItem::placeholder(path, std::filesystem::path(path).filename().string(), false, MediaKind::video,
                                          false, std::nullopt);
    item.pixelSize = PixelSize{1920, 1080};
    return item;
}

std::shared_ptr<VideoViewerState> viewer(std::shared_ptr<VisualViewerPresentationMemory> memory) {
    auto state = std::make_shared<VideoViewerState>(std::move(memory), nullptr);
    state->setViewportSize(960, 540);
    return state;
}

TEST(VisualViewerPresentationMemoryTest, AZoomChoiceCarriesToTheNextPictureAndQuickViewerMemoriesStayApart) {
    auto shared = std::make_shared<VisualViewerPresentationMemory>();
    EXPECT_EQ(shared->zoomIntent(), VisualViewerZoomIntent::fit());
    EXPECT_FALSE(shared->isImmersive());

    auto first = viewer(shared);
    first->load(video("/m/a.mov"));
    first->zoomIn();
    const double zoomed = first->zoomScale();
    EXPECT_EQ(shared->zoomIntent(), VisualViewerZoomIntent::custom(zoomed));

    // The next picture of the same window starts zoomed the same way.
    auto next = viewer(shared);
    next->load(video("/m/b.mov"));
    EXPECT_FALSE(next->isZoomedToFit());
    EXPECT_DOUBLE_EQ(next->zoomScale(), zoomed);
    next->zoomToActualSize();
    EXPECT_EQ(shared->zoomIntent(), VisualViewerZoomIntent::actualSize());

    // A quick viewer's own memory is not touched by the window's viewers.
    auto quick = std::make_shared<VisualViewerPresentationMemory>();
    auto quickVideo = viewer(quick);
    quickVideo->load(video("/m/c.mov"));
    EXPECT_TRUE(quickVideo->isZoomedToFit());
    quickVideo->zoomOut();
    EXPECT_EQ(shared->zoomIntent(), VisualViewerZoomIntent::actualSize());
    EXPECT_EQ(quick->zoomIntent().kind, VisualViewerZoomIntent::Kind::custom);
}

}  // namespace
}  // namespace tovrin
