#pragma once
// The browser's change source of an `appstate run` script under --clock
// virtual: each stream the state opens is kept, and emitBatch feeds the
// newest one.

#include "Tovrin/library/asset_change_source.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace tovrin::dev {

class ScriptChanges final : public AssetChangeSource {
public:
    AssetChangeSequence changes(const std::vector<std::filesystem::path>&, std::uint64_t) override {
        auto [sequence, continuation] = AssetChangeSequence::makeStream();
        std::lock_guard lock(m_mutex);
        m_streams.push_back(std::move(continuation));
        return std::move(sequence);
    }
    // False when no stream was opened.
    bool deliver(AssetChangeBatch batch) {
        std::lock_guard lock(m_mutex);
        if (m_streams.empty()) return false;
        m_streams.back()->yield(std::move(batch));
        return true;
    }
    std::size_t openedCount() const {
        std::lock_guard lock(m_mutex);
        return m_streams.size();
    }
    // Ends every stream, so the watch's reader returns.
    void finishAll() {
        std::lock_guard lock(m_mutex);
        for (const auto& stream : m_streams) stream->finish();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<AssetChangeContinuation>> m_streams;
};

}  // namespace tovrin::dev
