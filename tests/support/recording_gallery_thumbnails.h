#pragma once
// A source of the gallery preview's pictures that answers only when the test
// says so: cached pictures by cache name, every lookup and request recorded.
//
//   auto source = std::make_shared<test::RecordingGalleryThumbnails>();
//   source->cached[key.cacheName()] = {picture, true};
//   source->requests[0].partial(rough);
//   source->requests[0].completion(final);

#include "Tovrin/browsercontent/gallery_preview_image_load.h"

#include <map>
#include <string>
#include <vector>

namespace tovrin::test {

class RecordingGalleryThumbnails final : public GalleryThumbnailSource {
public:
    struct Request {
        FileItem item;
        ThumbnailSizeBucket bucket;
        ThumbnailService::Completion completion;
        ThumbnailService::Partial partial;
        std::stop_token stop;
    };

    std::optional<ThumbnailRepresentation> cachedThumbnail(const ThumbnailRequestKey& key) override {
        lookups.push_back(key);
        const auto found = cached.find(key.cacheName());
        if (found == cached.end()) return std::nullopt;
        return found->second;
    }
    ThumbnailWaiter thumbnail(const FileItem& item, ThumbnailSizeBucket bucket, ThumbnailService::Completion completion,
                              ThumbnailService::Partial partial, std::stop_token stop) override {
        requests.push_back({item, bucket, std::move(completion), std::move(partial), std::move(stop)});
        return {};
    }

    std::map<std::string, ThumbnailRepresentation> cached;
    std::vector<ThumbnailRequestKey> lookups;
    std::vector<Request> requests;
};

}  // namespace tovrin::test
