#pragma once
// The two interfaces the rest of Visual Search embeds through: pictures
// (ImageEmbeddingProviding) and, refining it, pictures and descriptions
// (VisualSearchEmbeddingProviding). TinyCLIPEmbeddingProvider is the
// production one; the automation launch mode installs a fixture.
//
//   NormalizedEmbedding v = provider.embedImage(path, stop);    // throws
//   NormalizedEmbedding q = provider.embedText("a red barn", stop);
//
// The embedding calls block; make them off the main thread. A stop request
// makes them throw CancellationError where they check it.

#include "Tovrin/embeddings/embedding_space.h"

#include <QImage>

#include <filesystem>
#include <stop_token>
#include <string_view>

namespace tovrin {

class ImageEmbeddingProviding {
public:
    virtual ~ImageEmbeddingProviding() = default;
    // The space of every vector returned; fixed at construction, any thread.
    virtual const EmbeddingSpaceIdentity& embeddingSpace() const = 0;
    // The picture of an image file, decoded with its orientation applied.
    virtual NormalizedEmbedding embedImage(const std::filesystem::path& file, std::stop_token stop = {}) = 0;
    // An already decoded picture (a video frame), at whatever size it has.
    virtual NormalizedEmbedding embedImage(const QImage& image, std::stop_token stop = {}) = 0;
    // Drops loaded models and tokenizers; the next embedding loads again. Never fails.
    virtual void releaseModels() = 0;
};

class VisualSearchEmbeddingProviding : public ImageEmbeddingProviding {
public:
    // A written description, in the same space as the pictures.
    virtual NormalizedEmbedding embedText(std::string_view text, std::stop_token stop = {}) = 0;
};

}  // namespace tovrin
