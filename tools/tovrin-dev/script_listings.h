#pragma once
// The catalogue an `appstate run` script lists through: listings it can hold
// back (holdListing, releaseListing) and the loads that wait on them.

#include "Tovrin/appstate/appstate.h"

#include "tests/support/held_listing_catalog.h"

#include <QFuture>

#include <filesystem>
#include <utility>
#include <vector>

namespace tovrin::dev {

class ScriptListings final : public test::HeldListingCatalog {
public:
    using HeldListingCatalog::HeldListingCatalog;
    // The loads started while listings were held, awaited at the release. Main thread only.
    std::vector<std::pair<std::filesystem::path, QFuture<FolderLoadOutcome>>> pendingLoads;
};

}  // namespace tovrin::dev
