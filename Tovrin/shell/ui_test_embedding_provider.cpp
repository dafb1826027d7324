/*
 * The stop token is looked at only after the sleep, so a cancelled call still takes the whole
 * pause.
 */
#include "ui_test_embedding_provider.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <thread>

namespace tovrin {

std::vector<float> UITestEmbeddingProvider::embed(std::string_view, std::stop_token stop) {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + kPause);
    checkCancellation(stop);
    return {1.0f, 0.0f, 0.0f};
}

}  // namespace tovrin
