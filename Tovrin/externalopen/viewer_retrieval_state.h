#pragma once
// The cloud retrieval a viewer waits for: which file, and whether it is
// still being fetched or failed. The application state records it; the
// viewers show their retrieval view while it names their file.
//
//   ViewerRetrievalState{"/Cloud/a.pdf", ViewerRetrievalState::Status::retrieving}

#include <filesystem>

namespace tovrin {

struct ViewerRetrievalState {
    enum class Status { retrieving = 1, failed };
    std::filesystem::path url;
    Status status = Status::retrieving;
    friend bool operator==(const ViewerRetrievalState&, const ViewerRetrievalState&) = default;
};

}  // namespace tovrin
