#pragma once
// What saving an edited Moment needs of the tag controller: one verified
// replacement of the Moment's range and the controller's message after it.
// The application's form is over UserTagController; tools and tests script
// their own answers.
//
//   UserTagMomentEditController tags(controller);
//   tags.replaceMomentRange(url, ids, old, edited, "Edit Moment", [](bool saved) { ... });
//
// Main thread only.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tovrin {

class MomentEditTagController {
public:
    virtual ~MomentEditTagController() = default;
    // The message the tag interface shows; none while all is well.
    virtual std::optional<std::string> errorMessage() const = 0;
    // Verifies the file's tag source, then replaces range by newRange for
    // the tags in one change named actionName; done(true) exactly when that
    // change ran and left no message. A refusal sets the message saying why.
    virtual void replaceMomentRange(const std::filesystem::path& url, std::set<Uuid> tagIDs,
                                    const MomentInterval& range, const MomentInterval& newRange,
                                    const std::string& actionName, UserTagController::EditDone done) = 0;
};

// Over the application's tag controller; a controller that is gone answers false.
class UserTagMomentEditController final : public MomentEditTagController {
public:
    explicit UserTagMomentEditController(UserTagController& tags) : m_tags(&tags) {}
    UserTagController* controller() const { return m_tags; }
    std::optional<std::string> errorMessage() const override;
    void replaceMomentRange(const std::filesystem::path& url, std::set<Uuid> tagIDs, const MomentInterval& range,
                            const MomentInterval& newRange, const std::string& actionName,
                            UserTagController::EditDone done) override;

private:
    QPointer<UserTagController> m_tags;
};

}  // namespace tovrin
