#pragma once
// The tag commands a media viewer puts into its menu at the playhead: the
// tag sheet for the whole file, a zero-length Moment at the playhead, the
// two-step Moment (start, then tag up to the playhead) and clearing the
// start. Built when the menu opens; the pending start is read then.
//
//   for (const TagRangeMenuItem& item : tagRangeMenuItems({tags, tagController, url, video.currentTime(), {}, pause}))
//       menu.addAction(item.title)...;
//
// Main thread only.

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class TagsModel;
class UserTagController;

// One row of a viewer's menu; the fields in this order so that rows are
// written as {title, enabled, action}.
struct TagRangeMenuItem {
    std::string title;
    bool isEnabled = true;
    std::function<void()> action;
    std::string identifier;  // empty for none
};

struct TagRangeMenuContext {
    TagsModel& tags;
    UserTagController& tagController;  // presents the tag sheet
    std::filesystem::path url;
    double currentTime = 0;
    std::optional<Uuid> host;     // handed on to the tag sheet
    std::function<void()> pause;  // the host's pause, position recorded durably
};

// The rows in menu order. The actions hold the tags and the controller weakly.
std::vector<TagRangeMenuItem> tagRangeMenuItems(const TagRangeMenuContext& context);

}  // namespace tovrin
