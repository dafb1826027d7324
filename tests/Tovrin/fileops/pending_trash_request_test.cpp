/*
 * Checks the values that describe what is about to be trashed: their summary texts, their total
 * size, their equality, and whether a file is still the one that was listed. Everything happens in
 * memory, and no file is touched. The last case is the one that guards against trashing the wrong
 * thing, since a request is taken from a listed item and then compared with a later state of it.
 */
#include "Tovrin/fileops/fileops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace tovrin {
namespace {

// The fields are filled by position, and the first three are all text, so a swapped order would
// still compile. The date is left unknown.
PendingTrashRequest request(MediaKind kind, std::optional<std::int64_t> size = 10) {
    return {"/m/x", "/m/x", "x", size, std::nullopt, kind, CullingSource::browser};
}

TEST(PendingTrashRequest, KindSummaryCountsInTheFixedOrder) {
    using K = MediaKind;
    // The kinds are given out of order on purpose; the text always runs images, videos, audio,
    // documents, other files, folders. Kinds with a count of zero are left out, and a count of one
    // takes the singular.
    const std::vector<std::pair<std::vector<K>, std::string>> cases = {
        {{}, ""},
        {{K::folder}, "1 Folder"},
        {{K::video, K::audio, K::image, K::video, K::audio, K::audio}, "1 Image, 2 Videos, 3 Audio Files"},
        {{K::folder, K::other, K::document, K::document}, "2 Documents, 1 Other File, 1 Folder"},
        {{K::other, K::other, K::folder, K::folder, K::audio}, "1 Audio File, 2 Other Files, 2 Folders"},
    };
    for (const auto& [kinds, expected] : cases) {
        std::vector<PendingTrashRequest> requests;
        for (const auto kind : kinds) requests.push_back(request(kind));
        EXPECT_EQ(PendingTrashRequest::kindSummary(requests), expected);
    }
}

TEST(PendingTrashRequest, TotalSizeIsAbsentWhenAnySizeIsUnknown) {
    // An empty list has a known total of 0, which is not the same as an unknown one.
    EXPECT_EQ(PendingTrashRequest::totalFileSize({}), 0);
    // The sum does not fit in 32 bits, so the addition has to be done in 64.
    EXPECT_EQ(PendingTrashRequest::totalFileSize({request(MediaKind::video, 4'000'000'000LL),
                                                  request(MediaKind::image, 5'000'000'000LL)}),
              9'000'000'000LL);
    // One unknown size makes the total unknown, rather than a misleading 20 from the other two.
    EXPECT_EQ(PendingTrashRequest::totalFileSize(
                  {request(MediaKind::video), request(MediaKind::folder, std::nullopt), request(MediaKind::image)}),
              std::nullopt);
}

TEST(PendingTrashRequest, EveryFieldTakesPartInEquality) {
    const auto a = request(MediaKind::video, std::nullopt);
    auto b = a;
    EXPECT_EQ(a, b);
    b.source = CullingSource::videoViewer;
    EXPECT_NE(a, b);
    // Starts again from a, so that the date is the only difference in the next comparison.
    b = a;
    // The epoch is a known date and must not compare equal to an absent one.
    b.modifiedDate = SystemTime{};
    EXPECT_NE(a, b);
    EXPECT_EQ((PendingBatchTrashRequest{{a, a}}), (PendingBatchTrashRequest{{a, a}}));
    // The same request placed in the other list makes a different handoff.
    EXPECT_NE((PendingFolderTrashHandoff{{a}, {}}), (PendingFolderTrashHandoff{{}, {a}}));
}

TEST(PendingTrashRequest, MatchesOnlyTheSameFileAsItWasListed) {
    FileItem listed;
    listed.id = listed.url = "/m/clip.mov";
    listed.displayName = "clip.mov";
    listed.mediaKind = MediaKind::video;
    listed.fileSize = 4096;
    // The odd nanoseconds show that the date is kept in full; rounding would hide the case that is
    // one nanosecond later.
    listed.modifiedDate = SystemTime(std::chrono::seconds(1'700'000'000)) + std::chrono::nanoseconds(123);
    const PendingTrashRequest asked = PendingTrashRequest::forItem(listed, CullingSource::imageViewer);
    EXPECT_EQ(asked.source, CullingSource::imageViewer);
    struct Case {
        const char* name;
        std::function<void(FileItem&)> change;
        bool matches;
    };
    const Case cases[] = {
        {"unchanged", [](FileItem&) {}, true},
        {"another identity", [](FileItem& i) { i.id = "/m/other.mov"; }, false},
        {"another location", [](FileItem& i) { i.url = "/m/moved/clip.mov"; }, false},
        {"another name", [](FileItem& i) { i.displayName = "Clip.mov"; }, false},
        {"another size", [](FileItem& i) { i.fileSize = 4097; }, false},
        {"size no longer known", [](FileItem& i) { i.fileSize.reset(); }, false},
        {"a nanosecond later", [](FileItem& i) { *i.modifiedDate += std::chrono::nanoseconds(1); }, false},
        {"date no longer known", [](FileItem& i) { i.modifiedDate.reset(); }, false},
        {"another kind", [](FileItem& i) { i.mediaKind = MediaKind::audio; }, false},
        {"now a folder", [](FileItem& i) { i.isDirectory = true; }, false},
        // What the revision does not include may change.
        {"enriched further", [](FileItem& i) { i.durationSeconds = 12; i.hasTranscript = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy, so exactly one change is tested at a time.
        FileItem now = listed;
        c.change(now);
        EXPECT_EQ(asked.matches(now), c.matches);
    }
    // Both sizes unknown still match; a folder's request carries no size.
    FileItem unsized = listed;
    unsized.fileSize.reset();
    EXPECT_TRUE(PendingTrashRequest::forItem(unsized, CullingSource::browser).matches(unsized));
    FileItem folder = listed;
    folder.isDirectory = true;
    folder.mediaKind = MediaKind::folder;
    // The listed item still had its 4096 bytes, so it is forItem that drops the size of a folder.
    EXPECT_FALSE(PendingTrashRequest::forItem(folder, CullingSource::browser).fileSize);
}

}  // namespace
}  // namespace tovrin
