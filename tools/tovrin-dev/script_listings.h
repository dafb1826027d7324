#pragma once
// The catalogue an `appstate run` script lists through: listings it can hold
// back (holdListing, releaseListing) and the loads that wait on them, and
// enrichment calls it can hold back too (holdEnrichment, releaseEnrichment),
// answered in the order they came.

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/values/folder_load.h"

#include "tests/support/held_listing_catalog.h"

#include <QFuture>

#include <deque>
#include <filesystem>
#include <future>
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
    std::future<FileItem> enrichMetadata(FileItem item, std::stop_token stop) override;
    void holdEnrichment();
    // Stops holding when all is true; answers the first count waiting calls
    // (all of them with all) through the real catalogue; their ids.
    std::vector<std::filesystem::path> releaseEnrichment(std::size_t count, bool all);
    std::size_t heldEnrichmentCount() const;

private:
    struct HeldEnrichment {
        FileItem item;
        std::stop_token stop;
        std::promise<FileItem> answer;
    };
    mutable std::mutex m_enrichmentMutex;
    bool m_holdingEnrichment = false;      // guarded by m_enrichmentMutex
    std::deque<HeldEnrichment> m_heldEnrichment;  // guarded by m_enrichmentMutex
};

}  // namespace tovrin::dev
