/*
 * Turns the playhead and the pending start into menu rows with ready-made actions. Titles, enabled
 * states and the choice of rows are settled when the list is built, whereas the actions run later
 * and call the model or the sheet controller then. Times that are shown go through one clamp, so a
 * title cannot hold a negative time.
 */
#include "Tovrin/tags/tags_ui/tag_range_menu_items.h"

#include "Tovrin/appstate/tags/tags_model.h"
#include "Tovrin/appstate/tags/tags_values.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/user_tag_extent.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

// A playhead that is negative or not a number counts as the start of the file.
double playheadOrZero(double seconds) { return std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0; }

std::string timeOf(double seconds) { return MomentCitation::timestamp(playheadOrZero(seconds)); }

}  // namespace

std::vector<TagRangeMenuItem> tagRangeMenuItems(const TagRangeMenuContext& context) {
    // The actions can outlive the context and the objects it refers to, so they capture copies,
    // and QPointers that turn null when the model or controller is destroyed.
    const QPointer<TagsModel> state(&context.tags);
    const QPointer<UserTagController> tagController(&context.tagController);
    const std::filesystem::path url = context.url;
    const double t = context.currentTime;
    const std::optional<Uuid> host = context.host;
    const std::function<void()> pause = context.pause;
    const std::optional<double> pending = context.tags.pendingTagRangeStartSeconds(url);

    std::vector<TagRangeMenuItem> items;
    items.push_back({TovrinActionTitles::tags, true, [tagController, url, host] {
                         if (tagController) tagController->presentSheet({UserTagSelection{url, UserTagExtent()}}, host);
                     },
                     {}});
    items.push_back({"Tag at Playhead (" + timeOf(t) + ")…", true,
                     [state, url, host, t, pause] {
                         // Checked before pausing, so that playback is not stopped for a tag that
                         // can no longer be made.
                         if (!state) return;
                         if (pause) pause();
                         state->tagAtPlayhead(url, host, t);
                     },
                     InteractionID::Tags::momentAtPlayhead});
    // Starting and moving share one action, since setting a start replaces the previous one; only
    // the title differs.
    items.push_back({pending ? "Move Moment Start (" + timeOf(*pending) + ")" : std::string("Start Moment"), true,
                     [state, url, t] {
                         if (state) state->setPendingTagRangeStart(PendingTagRangeStart{url, playheadOrZero(t)});
                     },
                     InteractionID::Tags::rangeStartItem});
    if (pending) {
        // The end must lie strictly after the start: with a start at 12, a playhead at 12 shows
        // the row disabled and 12.5 enables it. A playhead that is not a number compares false and
        // disables it too.
        items.push_back({"Tag Moment " + timeOf(*pending) + "\u2013" + timeOf(t) + "…", t > *pending,
                         [state, url, host, t, pause] {
                             if (!state) return;
                             if (pause) pause();
                             state->markTagRangeBoundary(url, host, t);
                         },
                         InteractionID::Tags::rangeEndItem});
        // Offered only while a start is pending, as there is otherwise nothing to clear.
        items.push_back({"Clear Moment Start", true, [state] {
                             if (state) state->setPendingTagRangeStart(std::nullopt);
                         },
                         {}});
    }
    return items;
}

}  // namespace tovrin
