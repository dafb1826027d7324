#pragma once
// The catalogue an `appstate run` script lists through: listings it can hold
// back (holdListing, releaseListing) and the loads that wait on them, and
// measurements it can hold back (holdMeasuring, releaseMeasuring).

#include "Tovrin/appstate/appstate.h"

#include "tests/support/held_listing_catalog.h"

#include <QFuture>

#include <filesystem>
#include <future>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

namespace tovrin::dev {

class ScriptListings final : public test::HeldListingCatalog {
public:
    using HeldListingCatalog::HeldListingCatalog;
    // The loads started while listings were held, awaited at the release. Main thread only.
    std::vector<std::pair<std::filesystem::path, QFuture<FolderLoadOutcome>>> pendingLoads;

    // Any thread.
    std::future<FileItem> enrichMetadata(FileItem item, std::stop_token stop) override {
        std::lock_guard lock(m_measureMutex);
        if (!m_holdsMeasuring) return HeldListingCatalog::enrichMetadata(std::move(item), stop);
        m_heldMeasuring.push_back({std::move(item), stop, {}});
        return m_heldMeasuring.back().answer.get_future();
    }
    void holdMeasuring() {
        std::lock_guard lock(m_measureMutex);
        m_holdsMeasuring = true;
    }
    // Stops holding; each held measurement is made now and answered. How many there were.
    std::size_t releaseMeasuring() {
        std::list<HeldMeasuring> held;
        {
            std::lock_guard lock(m_measureMutex);
            m_holdsMeasuring = false;
            held.swap(m_heldMeasuring);
        }
        for (HeldMeasuring& one : held) one.answer.set_value(HeldListingCatalog::enrichMetadata(one.item, one.stop).get());
        return held.size();
    }

private:
    struct HeldMeasuring {
        FileItem item;
        std::stop_token stop;
        std::promise<FileItem> answer;
    };
    std::mutex m_measureMutex;
    bool m_holdsMeasuring = false;              // guarded by m_measureMutex
    std::list<HeldMeasuring> m_heldMeasuring;   // guarded by m_measureMutex
};

}  // namespace tovrin::dev
