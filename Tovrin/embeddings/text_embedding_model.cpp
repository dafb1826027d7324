/*
 * Holds the process's one model source behind a mutex.
 */
#include "text_embedding_model.h"

#include <mutex>

namespace tovrin {

namespace {
std::mutex sourceMutex;

TextEmbeddingModelSource& installedSource() {
    static TextEmbeddingModelSource source;
    return source;
}
}  // namespace

std::shared_ptr<TextEmbeddingModel> latinScriptTextEmbeddingModel() {
    // Copied under the lock and called outside it, so a source may be slow, or install another,
    // without blocking or deadlocking.
    TextEmbeddingModelSource source;
    {
        std::lock_guard lock(sourceMutex);
        source = installedSource();
    }
    return source ? source() : nullptr;
}

void installTextEmbeddingModelSource(TextEmbeddingModelSource source) {
    std::lock_guard lock(sourceMutex);
    installedSource() = std::move(source);
}

}  // namespace tovrin
