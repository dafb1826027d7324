#pragma once
// The folder catalogue of an `appstate run` script, able to hold its
// listings back so that overlapping folder loads can be scripted: while it
// holds, each listing waits; release answers every waiting one, in order,
// with what the catalogue lists then.
//
//   catalog->hold();
//   auto first = state.loadFolder(a);   // waits at its listing
//   auto second = state.loadFolder(b);
//   catalog->release();                 // both listings answer; only the newest load publishes

#include "Tovrin/appstate/appstate.h"
#include "Tovrin/files/file_catalog_service.h"

#include <QFuture>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tovrin::dev {

class HeldListingCatalog final : public FileCataloging {
public:
    explicit HeldListingCatalog(std::shared_ptr<FileCataloging> catalog) : m_catalog(std::move(catalog)) {}

    // Any thread (the state lists off the main thread).
    std::future<FolderSnapshot> listFolder(const std::filesystem::path& folder) override {
        std::lock_guard lock(m_mutex);
        if (!m_holding) return m_catalog->listFolder(folder);
        m_held.push_back({folder, {}});
        return m_held.back().answer.get_future();
    }
    std::future<LiveFolderSnapshot> folderSnapshot(const std::filesystem::path& folder) override {
        return m_catalog->folderSnapshot(folder);
    }
    std::future<FileItem> enrichMetadata(FileItem item, std::stop_token stop) override {
        return m_catalog->enrichMetadata(std::move(item), stop);
    }

    void hold() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    // Stops holding and answers the waiting listings in the order they came;
    // their folders.
    std::vector<std::filesystem::path> release() {
        std::vector<Held> held;
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
            held = std::exchange(m_held, {});
        }
        std::vector<std::filesystem::path> folders;
        for (Held& listing : held) {
            try {
                listing.answer.set_value(m_catalog->listFolder(listing.folder).get());
            } catch (...) {
                listing.answer.set_exception(std::current_exception());
            }
            folders.push_back(listing.folder);
        }
        return folders;
    }
    bool isHolding() const {
        std::lock_guard lock(m_mutex);
        return m_holding;
    }
    std::size_t heldCount() const {
        std::lock_guard lock(m_mutex);
        return m_held.size();
    }

    // The loads a script started while listings were held, awaited at the
    // release. Main thread only.
    std::vector<std::pair<std::filesystem::path, QFuture<FolderLoadOutcome>>> pendingLoads;

private:
    struct Held {
        std::filesystem::path folder;
        std::promise<FolderSnapshot> answer;
    };
    std::shared_ptr<FileCataloging> m_catalog;
    mutable std::mutex m_mutex;
    bool m_holding = false;        // guarded by m_mutex
    std::vector<Held> m_held;      // guarded by m_mutex
};

}  // namespace tovrin::dev
