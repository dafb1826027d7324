// The gallery preview's derived values and its still-image load over a
// recording source the test answers by hand.
#include "Tovrin/browsercontent/gallery_preview.h"
#include "Tovrin/browsercontent/gallery_preview_image_load.h"
#include "Tovrin/browsercontent/gallery_preview_pane_state.h"

#include "tests/support/recording_gallery_thumbnails.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

// Makes an item under /media/Trip. The date is given in seconds since the start of 2001, and the
// constant shifts it to the 1970 epoch of system_clock: 100.5 becomes 978307300.5. The explicit
// cast is needed because a floating-point duration does not convert to the clock's integral one by
// itself. Passing nullopt sets no date.
FileItem item(const std::string& name, MediaKind kind, std::optional<double> secondsSince2001 = 100.5) {
    FileItem made = FileItem::placeholder("/media/Trip/" + name, name, kind == MediaKind::folder, kind, false, std::nullopt);
    if (secondsSince2001)
        made.modifiedDate = std::chrono::system_clock::time_point(978'307'200s) +
                            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                std::chrono::duration<double>(*secondsSince2001));
    return made;
}

// The height is half the width, so 1920 gives 1920 by 960. Each call creates a new QImage with its
// own cache key, even when size and colour repeat, which lets the tests tell pictures apart by
// identity.
QImage picture(int width, QColor colour = Qt::red) {
    QImage image(width, width / 2, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

using RecordingSource = test::RecordingGalleryThumbnails;

class GalleryPreviewLoad : public ::testing::Test {
protected:
    // The load holds on to both the state and the source, so it is declared last: built after them
    // and destroyed before them.
    GalleryPreviewPaneState state;
    RecordingSource source;
    GalleryPreviewImageLoad load{state, source};

    // Copies of a QImage share its cache key, so this identifies the picture handed in without
    // comparing pixels. It is 0 while the state has no picture.
    qint64 shown() const { return state.previewImage() ? state.previewImage()->cacheKey() : 0; }
};

TEST(GalleryPreview, EachKindHasItsSymbolAndOnlyImagesAndDocumentsAKey) {
    const struct {
        MediaKind kind;
        const char* symbol;
        const char* role;
        bool keyed;
    } cases[] = {
        {MediaKind::folder, "folder", "accent", false},
        {MediaKind::image, "photo", "mediaImage", true},
        {MediaKind::video, "play.rectangle", "mediaVideo", false},
        {MediaKind::audio, "waveform", "mediaAudio", false},
        {MediaKind::document, "doc.text", "mediaDocument", true},
        {MediaKind::other, "doc.questionmark", "mediaOther", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_STREQ(galleryKindSymbol(c.kind).symbol, c.symbol);
        EXPECT_STREQ(galleryKindSymbol(c.kind).colorRole, c.role);
        const auto key = galleryThumbnailRequestKey(item("a", c.kind));
        ASSERT_EQ(key.has_value(), c.keyed);
        // Kinds without a key are done here; there is no key to look into.
        if (!key) continue;
        EXPECT_EQ(key->url, "/media/Trip/a");
        EXPECT_EQ(key->bucket, ThumbnailSizeBucket::galleryPreview);
        // The half second has to survive the way from the item's date to the key, which counts
        // from 2001 again.
        EXPECT_DOUBLE_EQ(key->modifiedTime, 100.5);
    }
    EXPECT_FALSE(galleryThumbnailRequestKey(std::nullopt));
    EXPECT_EQ(galleryThumbnailRequestKey(item("b.jpg", MediaKind::image, std::nullopt))->modifiedTime, 0)
        << "no date: the undated key";
}

// The first and fourth cases have the same flags, with both a player and a picture at hand, and
// differ only in kind: the video takes the player and the image keeps its picture. A video without
// a player falls back to the picture, then to the symbol.
TEST(GalleryPreview, MediaIsThePlayerForVideoThenTheImageThenTheSymbol) {
    const struct {
        MediaKind kind;
        bool player;
        bool image;
        GalleryPreviewMedia media;
    } cases[] = {
        {MediaKind::video, true, true, GalleryPreviewMedia::video},
        {MediaKind::video, false, false, GalleryPreviewMedia::symbol},
        {MediaKind::video, false, true, GalleryPreviewMedia::image},
        {MediaKind::image, true, true, GalleryPreviewMedia::image},  // a player serves videos only
        {MediaKind::image, false, false, GalleryPreviewMedia::symbol},
        {MediaKind::document, false, true, GalleryPreviewMedia::image},
    };
    for (const auto& c : cases)
        EXPECT_EQ(galleryPreviewMedia(item("x", c.kind), c.player, c.image), c.media)
            << int(c.kind) << " player " << c.player << " image " << c.image;
}

TEST(GalleryPreview, TheDetailLineJoinsWhatIsKnownElseFallsBackToTheDetailText) {
    FileItem clip = item("Interview.mov", MediaKind::video, std::nullopt);
    // Duration and size are both set so that there are at least two parts to join. Otherwise the
    // bullet separator looked for below would not appear.
    clip.durationSeconds = 125;
    clip.fileSize = 2'000'000;
    const std::string joined = galleryPreviewDetailText(clip);
    EXPECT_EQ(joined, *clip.metadataSummary());
    EXPECT_NE(joined.find(" \u2022 "), std::string::npos) << joined;

    FileItem bare = item("Interview.mov", MediaKind::video, std::nullopt);
    // Not a number is treated as an unknown duration. With no size or date either, nothing is left
    // to join, and the name's extension gives "MOV".
    bare.durationSeconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(galleryPreviewDetailText(bare), "MOV") << "no part known: the upper-case extension";
    EXPECT_EQ(galleryPreviewDetailText(item("Trip", MediaKind::folder, std::nullopt)), "Folder");
}

TEST_F(GalleryPreviewLoad, AnExactCachedPictureShowsAtOnceWithoutAGeneration) {
    const FileItem photo = item("a.jpg", MediaKind::image);
    const QImage exact = picture(1920);
    // The fake source finds pictures by the cache name of the request key. The flag beside the
    // picture says whether it is exact; true means that nothing better has to be generated.
    source.cached[galleryThumbnailRequestKey(photo)->cacheName()] = {exact, true};
    load.appear();
    load.setItem(photo);
    EXPECT_EQ(shown(), exact.cacheKey());
    EXPECT_EQ(load.shownSource(), GalleryPreviewImageLoad::Source::cachedFinal);
    // An exact picture ends the load on the spot, so no request may reach the source.
    EXPECT_TRUE(source.requests.empty());
    EXPECT_FALSE(load.isLoading());
}

TEST_F(GalleryPreviewLoad, AProvisionalPictureShowsUntilTheGeneratedOneArrives) {
    const FileItem photo = item("a.jpg", MediaKind::image);
    const QImage rough = picture(200, Qt::gray);
    // The flag is false, so the picture is good enough to show at once but a generation is still
    // requested.
    source.cached[galleryThumbnailRequestKey(photo)->cacheName()] = {rough, false};
    load.appear();
    load.setItem(photo);
    EXPECT_EQ(shown(), rough.cacheKey());
    EXPECT_EQ(load.shownSource(), GalleryPreviewImageLoad::Source::cachedProvisional);
    ASSERT_EQ(source.requests.size(), 1u);
    EXPECT_EQ(source.requests[0].bucket, ThumbnailSizeBucket::galleryPreview);
    EXPECT_EQ(source.requests[0].item.url, photo.url);

    const QImage partial = picture(400, Qt::blue);
    // A partial result replaces the cached provisional picture while the load is still running.
    source.requests[0].partial(partial);
    EXPECT_EQ(shown(), partial.cacheKey());
    const QImage final = picture(1920, Qt::green);
    source.requests[0].completion(final);
    EXPECT_EQ(shown(), final.cacheKey());
    EXPECT_EQ(load.shownSource(), GalleryPreviewImageLoad::Source::generated);
    EXPECT_FALSE(load.isLoading());
    // The source still holds its callback after the completion. A partial arriving now must not
    // put a rougher picture over the final one.
    source.requests[0].partial(picture(10));
    EXPECT_EQ(shown(), final.cacheKey()) << "nothing after the answer";
}

TEST_F(GalleryPreviewLoad, TheFirstItemsLateAnswerNeverPaintsOverTheSecond) {
    const FileItem first = item("first.jpg", MediaKind::image);
    const FileItem second = item("second.png", MediaKind::image);
    load.appear();
    load.setItem(first);
    load.setItem(second);
    // Nothing is cached in this test, so each new item adds one request and the indices follow the
    // order of the setItem() calls.
    ASSERT_EQ(source.requests.size(), 2u);
    EXPECT_TRUE(source.requests[0].stop.stop_requested()) << "the first load is cancelled";
    EXPECT_FALSE(source.requests[1].stop.stop_requested());

    const QImage secondPicture = picture(800, Qt::blue);
    source.requests[1].completion(secondPicture);
    // The stop request alone is not enough, as the source may answer anyway. Both kinds of late
    // answer from the first load have to be dropped.
    source.requests[0].partial(picture(100, Qt::red));
    source.requests[0].completion(picture(1920, Qt::red));
    EXPECT_EQ(shown(), secondPicture.cacheKey());

    // And before the second answers: neither the first's picture nor its "nothing".
    const FileItem third = item("third.jpg", MediaKind::image);
    load.setItem(third);
    // Puts a picture of the third item on show, so that the switch back to the first has something
    // to clear.
    const QImage thirdRough = picture(120, Qt::yellow);
    source.requests[2].partial(thirdRough);
    // Going back to the first item starts a fourth load, at index 3. The cancelled request at
    // index 0 is not taken up again.
    load.setItem(first);
    source.requests[2].completion(std::nullopt);
    EXPECT_FALSE(state.previewImage()) << "the first has nothing cached; the third's answer is dropped";
    const QImage firstPicture = picture(640);
    // Only this request belongs to the current load, so it is the only one that may still paint.
    source.requests[3].completion(firstPicture);
    EXPECT_EQ(shown(), firstPicture.cacheKey());
}

TEST_F(GalleryPreviewLoad, ItemsWithoutAKeyShareOneLoadAndClearThePicture) {
    const FileItem photo = item("a.jpg", MediaKind::image);
    source.cached[galleryThumbnailRequestKey(photo)->cacheName()] = {picture(1920), true};
    load.appear();
    load.setItem(photo);
    ASSERT_TRUE(state.previewImage());
    // The counter includes loads answered from the cache, so the differences below are taken from
    // here and not from zero.
    const auto started = load.loadsStarted();

    load.setItem(item("Trip", MediaKind::folder));
    EXPECT_FALSE(state.previewImage());
    // Changing from a key to no key counts as a load, because it has to clear the picture, but it
    // asks the source nothing.
    EXPECT_EQ(load.loadsStarted(), started + 1);
    load.setItem(item("Room tone.wav", MediaKind::audio));
    load.setItem(item("Clip.mov", MediaKind::video));
    load.setItem(std::nullopt);
    EXPECT_EQ(load.loadsStarted(), started + 1) << "no key to no key does not restart";
    // The one lookup is the photo's own from the start of the test.
    EXPECT_EQ(source.lookups.size(), 1u) << "nothing is asked for items without a key";
    EXPECT_TRUE(source.requests.empty());

    // A fresher item of the same file and date keeps the load.
    FileItem enriched = photo;
    // The file size is not part of the request key, so the key stays equal although the item has
    // changed.
    enriched.fileSize = 1234;
    load.setItem(photo);
    load.setItem(enriched);
    // One more load than after the folder: the photo brings its key back, and the enriched copy
    // with the same key adds none.
    EXPECT_EQ(load.loadsStarted(), started + 2);
}

TEST_F(GalleryPreviewLoad, DisappearingCancelsAndAppearingLoadsAgain) {
    const FileItem photo = item("a.jpg", MediaKind::image);
    // Before the pane appears the item is only remembered. Its load starts with appear(), which is
    // given no item of its own.
    load.setItem(photo);
    EXPECT_TRUE(source.requests.empty()) << "nothing before the pane appears";
    load.appear();
    ASSERT_EQ(source.requests.size(), 1u);
    load.disappear();
    EXPECT_TRUE(source.requests[0].stop.stop_requested());
    // The answer comes after the pane has gone, from a source that did not heed the stop.
    source.requests[0].completion(picture(1920));
    EXPECT_FALSE(state.previewImage()) << "a cancelled load applies nothing";

    // The item is still remembered, so appearing again is enough to make a new request.
    load.appear();
    ASSERT_EQ(source.requests.size(), 2u);
    // A current load that ends with nothing shows nothing (the kind's symbol).
    source.requests[1].partial(picture(100));
    // Ending with nothing also takes away the partial picture already shown; a rough picture must
    // not stay as if it were the result.
    source.requests[1].completion(std::nullopt);
    EXPECT_FALSE(state.previewImage());
    EXPECT_EQ(load.shownSource(), GalleryPreviewImageLoad::Source::none);
}

TEST(GalleryPreviewPaneStateTest, EqualValuesAreStoredQuietlyAndImagesCompareByIdentity) {
    GalleryPreviewPaneState state;
    // Records the notifications in order, so both the number and the sequence of changes are
    // compared at the end.
    std::vector<PropertyId> changes;
    QObject::connect(&state, &ObservableObject::changed, [&](PropertyId id) { changes.push_back(id); });
    // The width starts at 0, so this first call changes nothing and must not notify.
    state.setPaneWidth(0);
    state.setPaneWidth(640);
    state.setPaneWidth(640);
    const QImage image = picture(64);
    state.setPreviewImage(image);
    state.setPreviewImage(image);
    state.setPreviewImage(picture(64));  // equal pixels, another image
    // Of the six calls three notify: the width going to 640, the first picture and the second one.
    // The repeated width and the repeated picture stay quiet.
    EXPECT_EQ(changes, (std::vector<PropertyId>{GalleryPreviewPaneState::paneWidthKey, GalleryPreviewPaneState::previewImageKey,
                                                GalleryPreviewPaneState::previewImageKey}));
    // The properties left alone keep their starting values: time 0, no player and no tag ranges.
    EXPECT_EQ(state.currentTime(), 0);
    EXPECT_FALSE(state.player());
    EXPECT_TRUE(state.previewTagRanges().empty());
}

}  // namespace
}  // namespace tovrin
