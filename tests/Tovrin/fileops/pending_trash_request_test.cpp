#include "Tovrin/fileops/fileops.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

PendingTrashRequest request(MediaKind kind, std::optional<std::int64_t> size = 10) {
    return {"/m/x", "/m/x", "x", size, std::nullopt, kind, CullingSource::browser};
}

TEST(PendingTrashRequest, KindSummaryCountsInTheFixedOrder) {
    using K = MediaKind;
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
    EXPECT_EQ(PendingTrashRequest::totalFileSize({}), 0);
    EXPECT_EQ(PendingTrashRequest::totalFileSize({request(MediaKind::video, 4'000'000'000LL),
                                                  request(MediaKind::image, 5'000'000'000LL)}),
              9'000'000'000LL);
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
    b = a;
    b.modifiedDate = SystemTime{};
    EXPECT_NE(a, b);
    EXPECT_EQ((PendingBatchTrashRequest{{a, a}}), (PendingBatchTrashRequest{{a, a}}));
    EXPECT_NE((PendingFolderTrashHandoff{{a}, {}}), (PendingFolderTrashHandoff{{}, {a}}));
}

}  // namespace
}  // namespace tovrin
