#pragma once
// The cloud retrieval a viewer waits for: which file, and whether it is
// still being fetched (with the provider that stores it, when known) or
// failed (with the reason). The application state records it; the viewers
// show their retrieval view while it names their file.
//
//   ViewerRetrievalState::retrieving("/Cloud/a.pdf", CloudProviderIdentity::named("Dropbox"))
//   ViewerRetrievalState::failed("/Cloud/a.pdf", FileAvailabilityFailureReason::of(Kind::offline))
//
// Equal when the URL, the status and its payload are equal.

#include "Tovrin/files/file_availability.h"

#include <filesystem>
#include <optional>

namespace tovrin {

struct ViewerRetrievalState {
    enum class Status { retrieving = 1, failed };
    std::filesystem::path url;
    Status status = Status::retrieving;
    std::optional<CloudProviderIdentity> provider;         // retrieving only; none when unknown
    std::optional<FileAvailabilityFailureReason> reason;  // failed only

    static ViewerRetrievalState retrieving(std::filesystem::path url, std::optional<CloudProviderIdentity> provider) {
        return {std::move(url), Status::retrieving, std::move(provider), std::nullopt};
    }
    static ViewerRetrievalState failed(std::filesystem::path url, FileAvailabilityFailureReason reason) {
        return {std::move(url), Status::failed, std::nullopt, std::move(reason)};
    }

    friend bool operator==(const ViewerRetrievalState&, const ViewerRetrievalState&) = default;
};

}  // namespace tovrin
