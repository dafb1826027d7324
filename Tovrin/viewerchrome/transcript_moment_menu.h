#pragma once
// The menu of a tagged Moment in the transcript panel (a row's Moment
// submenu and the panel's tagged-range buttons): which entries it offers and
// what each one runs. Edit opens the range editor; the trims, the split and
// remove go to the tag controller with the playhead read when the entry
// runs; export, merge and the tags' Moments go to the host's range handler.
// The view and the replay build the same content.
//
//   TranscriptMomentMenuHost host;
//   host.mediaURL = url;  host.mediaDuration = 60;  host.playhead = [&] { return player.position(); };
//   host.tagEdits = std::make_shared<UserTagControllerMomentEdits>(controller);  host.onRangeAction = handler;  host.onEdit = openEditor;
//   QMenu* menu = makeTaggedMomentMenu(transcriptMomentMenuContent(range, host), parent);
//
// Main thread.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/viewer_tag_range.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

// The tag controller's Moment edits the menu starts. They run on their own
// and report through the controller's message; nothing waits for them.
class TranscriptMomentTagEdits {
public:
    virtual ~TranscriptMomentTagEdits() = default;
    virtual void trimMomentStart(const std::filesystem::path& media, std::set<Uuid> tagIDs,
                                 const MomentInterval& range, double playhead) = 0;
    // The end at the playhead, by the controller's one rule for it.
    virtual void trimMomentEnd(const std::filesystem::path& media, std::set<Uuid> tagIDs, const MomentInterval& range,
                               double playhead, std::optional<double> duration) = 0;
    virtual void splitMomentAtPlayhead(const std::filesystem::path& media, std::set<Uuid> tagIDs,
                                       const MomentInterval& range, double playhead) = 0;
    virtual void removeMoments(const std::filesystem::path& media,
                               std::vector<UserTagController::TagMoment> moments) = 0;
};

// Over the application's tag controller; a controller that is gone does nothing.
class UserTagControllerMomentEdits final : public TranscriptMomentTagEdits {
public:
    explicit UserTagControllerMomentEdits(UserTagController& tags) : m_tags(&tags) {}
    UserTagController* controller() const { return m_tags; }
    void trimMomentStart(const std::filesystem::path& media, std::set<Uuid> tagIDs, const MomentInterval& range,
                         double playhead) override;
    void trimMomentEnd(const std::filesystem::path& media, std::set<Uuid> tagIDs, const MomentInterval& range,
                       double playhead, std::optional<double> duration) override;
    void splitMomentAtPlayhead(const std::filesystem::path& media, std::set<Uuid> tagIDs,
                               const MomentInterval& range, double playhead) override;
    void removeMoments(const std::filesystem::path& media, std::vector<UserTagController::TagMoment> moments) override;

private:
    QPointer<UserTagController> m_tags;
};

// Records each edit as JSON ({"trimMomentEnd":{"media":…,"tagIDs":[…],
// "range":[10,20],"playhead":15,"duration":60}}); while busy it takes
// none and sets the controller's busy message, as the controller does.
class ScriptedTranscriptMomentTagEdits final : public TranscriptMomentTagEdits {
public:
    bool busy = false;
    std::optional<std::string> errorMessage;
    Json calls = Json::array();

    void trimMomentStart(const std::filesystem::path& media, std::set<Uuid> tagIDs, const MomentInterval& range,
                         double playhead) override;
    void trimMomentEnd(const std::filesystem::path& media, std::set<Uuid> tagIDs, const MomentInterval& range,
                       double playhead, std::optional<double> duration) override;
    void splitMomentAtPlayhead(const std::filesystem::path& media, std::set<Uuid> tagIDs,
                               const MomentInterval& range, double playhead) override;
    void removeMoments(const std::filesystem::path& media, std::vector<UserTagController::TagMoment> moments) override;

private:
    void record(const char* name, Json arguments);
};

// What the panel gives a Moment's menu.
struct TranscriptMomentMenuHost {
    std::optional<std::filesystem::path> mediaURL;
    double mediaDuration = 0;  // unknown at 0 or below
    // The panel's playback time, read when the menu is built (for the
    // entries' enabled state) and again when a playhead entry runs; none:
    // no playhead entries.
    std::function<double()> playhead;
    std::function<void(double seconds)> onSeek;
    // Export, merge and the tags' Moments; none: not offered.
    UserTagController::RangeActionHandler onRangeAction;
    // The trims, split and remove (kept by the menu's actions); none: no
    // trims or split, remove does nothing.
    std::shared_ptr<TranscriptMomentTagEdits> tagEdits;
    // Opens the range editor; none: no Edit.
    std::function<void(const MomentEditRequest& request)> onEdit;
};

// The media duration when above 0 and finite, else none.
std::optional<double> transcriptMomentMediaDuration(double duration);
// The entries of one Moment: play and remove always; with a file, export,
// merge and the tags' Moments when the host has a range handler; with a file
// and tags, edit (with an editor) and the trims and split (with tag edits).
TaggedMomentMenuContent transcriptMomentMenuContent(const ViewerTagRange& range, const TranscriptMomentMenuHost& host);

}  // namespace tovrin
