#pragma once
// A folder catalogue in front of the real one that can hold its listings
// back, so that tests and `appstate run` scripts can overlap folder loads,
// and can refuse a folder with a given error: while it holds, each listing
// waits; release answers every waiting one, in order, with what the
// catalogue lists then (or the folder's error).
//
//   catalog->hold();
//   auto first = state.loadFolder(a);   // waits at its listing
//   auto second = state.loadFolder(b);
//   catalog->release();                 // both listings answer; only the newest load publishes
//   catalog->refuse(c, std::make_exception_ptr(std::system_error(EACCES, std::generic_category())));

#include "Tovrin/files/file_catalog_service.h"

#include <exception>
#include <filesystem>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tovrin::test {

class HeldListingCatalog : public FileCataloging {
public:
    explicit HeldListingCatalog(std::shared_ptr<FileCataloging> catalog) : m_catalog(std::move(catalog)) {}

    // Any thread (the state lists off the main thread).
    std::future<FolderSnapshot> listFolder(const std::filesystem::path& folder) override {
        std::lock_guard lock(m_mutex);
        ++m_listingCount;
        if (m_holding) {
            m_held.push_back({folder, {}});
            return m_held.back().answer.get_future();
        }
        return answer(folder);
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
                std::future<FolderSnapshot> listed;
                {
                    std::lock_guard lock(m_mutex);
                    listed = answer(listing.folder);
                }
                listing.answer.set_value(listed.get());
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
    // The folder's listings fail with the error from now on.
    void refuse(const std::filesystem::path& folder, std::exception_ptr error) {
        std::lock_guard lock(m_mutex);
        m_refusals.insert_or_assign(folder, std::move(error));
    }
    // How many listings were asked for.
    int listingCount() const {
        std::lock_guard lock(m_mutex);
        return m_listingCount;
    }

private:
    // m_mutex held.
    std::future<FolderSnapshot> answer(const std::filesystem::path& folder) {
        const auto refused = m_refusals.find(folder);
        if (refused == m_refusals.end()) return m_catalog->listFolder(folder);
        std::promise<FolderSnapshot> refusal;
        refusal.set_exception(refused->second);
        return refusal.get_future();
    }

    struct Held {
        std::filesystem::path folder;
        std::promise<FolderSnapshot> answer;
    };
    std::shared_ptr<FileCataloging> m_catalog;
    mutable std::mutex m_mutex;
    bool m_holding = false;        // guarded by m_mutex
    std::vector<Held> m_held;      // guarded by m_mutex
    std::map<std::filesystem::path, std::exception_ptr> m_refusals;  // guarded by m_mutex
    int m_listingCount = 0;        // guarded by m_mutex
};

}  // namespace tovrin::test
