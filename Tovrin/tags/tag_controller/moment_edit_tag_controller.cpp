/*
 * Passes a Moment's range replacement and the error message query on to the tag controller, and
 * answers in its place once that controller is gone.
 */
#include "Tovrin/tags/tag_controller/moment_edit_tag_controller.h"

namespace tovrin {

std::optional<std::string> UserTagMomentEditController::errorMessage() const {
    return m_tags ? m_tags->errorMessage() : std::nullopt;
}

void UserTagMomentEditController::replaceMomentRange(const std::filesystem::path& url, std::set<Uuid> tagIDs,
                                                     const MomentInterval& range, const MomentInterval& newRange,
                                                     const std::string& actionName, UserTagController::EditDone done) {
    // A QPointer reads null after its object is destroyed; the caller still hears done(false),
    // before this call returns.
    if (!m_tags) {
        if (done) done(false);
        return;
    }
    m_tags->replaceMomentRange(url, std::move(tagIDs), range, newRange, actionName, std::move(done));
}

}  // namespace tovrin
