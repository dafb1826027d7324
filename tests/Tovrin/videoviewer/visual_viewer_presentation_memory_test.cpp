/*
 * Checks that viewers built on one VisualViewerPresentationMemory hand their zoom choice on, from
 * video viewer to video viewer and from a video viewer to an image viewer. Zooming a viewer writes
 * its intent into the memory it was given, and a viewer that loads a file later starts from that
 * intent instead of fitting. A viewer on a separate memory neither sees nor changes it.
 */
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QImage>
#include <QSettings>

#include <algorithm>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

FileItem video(const char* path) {
    FileItem item = FileItem::placeholder(path, std::filesystem::path(path).filename().string(), false, MediaKind::video,
                                          false, std::nullopt);
    item.pixelSize = PixelSize{1920, 1080};
    return item;
}

// The viewport is half of the 1920 x 1080 that video() reports on both axes, so width and height
// fit by the same factor. It is set before load() so that the zoom calls in the tests have a size
// to work against.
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
    // The scale is read back instead of written as a number, so the test holds whatever step
    // zoomIn() takes.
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

TEST(VisualViewerPresentationMemoryTest, AVideoZoomedInOpensTheNextImageAtThatScaleNotFitted) {
    test::TempFolder folder;
    // Both rotation stores below share this INI file under different keys. It lives in the temp
    // folder, so the user's own settings are not read or written.
    auto defaults = std::make_shared<QSettings>(QString::fromStdString((folder / "Tovrin.conf").string()),
                                                QSettings::IniFormat);
    auto shared = std::make_shared<VisualViewerPresentationMemory>();
    auto videoState = viewer(shared);
    videoState->load(video("/m/a.mov"));
    videoState->zoomIn();
    videoState->zoomIn();
    const double zoomed = videoState->zoomScale();

    ImageViewerState::Services services;
    // Stands in for the real decoder: a 4 x 4 bitmap that reports 4000 x 3000 pixels. The viewer
    // gets a large picture's size without a file, and b.jpg is never written to the folder here.
    services.decode = [](const std::filesystem::path&, std::int64_t, const std::shared_ptr<ImageRotationStore>&,
                         std::stop_token) {
        ImageViewerState::DecodedImage decoded;
        auto picture = std::make_shared<QImage>(4, 4, QImage::Format_RGB32);
        picture->fill(Qt::gray);
        decoded.image = std::move(picture);
        decoded.pixelSize = PixelSize{4000, 3000};
        return std::optional<ImageViewerState::DecodedImage>(std::move(decoded));
    };
    ImageViewerState image(shared, std::make_shared<ImageRotationStore>(defaults, ImageRotationStore::kManualRotationsKey),
                           std::make_shared<ImageRotationStore>(defaults, ImageRotationStore::kUprightGuessesKey),
                           std::move(services));
    image.updateViewport(800, 600);
    FileItem still = FileItem::placeholder(folder / "b.jpg", "b.jpg", false, MediaKind::image, false, std::nullopt);
    image.load(still);
    // Loading completes through the event loop, so both conditions are waited for together. ASSERT
    // stops the test here because the scale checked next means nothing before the carried zoom is
    // applied.
    ASSERT_TRUE(test::runEventsUntil([&] { return !image.isLoading() && !image.isZoomedToFit(); }));
    // The image keeps to its own zoom limits, while the shared memory still holds the unclamped
    // scale from the video.
    EXPECT_DOUBLE_EQ(image.zoomScale(), std::clamp(zoomed, image.minimumZoomScale(), image.maximumZoomScale()));
    EXPECT_EQ(shared->zoomIntent(), VisualViewerZoomIntent::custom(zoomed));  // reading never writes
}

}  // namespace
}  // namespace tovrin
