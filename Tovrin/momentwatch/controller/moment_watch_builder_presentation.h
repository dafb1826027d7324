#pragma once
// The Moment Watch builder sheet being shown: a fresh identity each time it
// opens, whether it makes a new watch or edits one, and the query it starts with.

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <optional>
#include <string>

namespace tovrin {

struct MomentWatchBuilderPresentation {
    enum class Mode { create = 1, edit };

    Uuid id;
    Mode mode = Mode::create;
    std::optional<Uuid> editedWatchID;  // the watch being edited (edit)
    std::string initialQuery;

    friend bool operator==(const MomentWatchBuilderPresentation&, const MomentWatchBuilderPresentation&) = default;
};

}  // namespace tovrin
