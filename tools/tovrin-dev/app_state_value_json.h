#pragma once
// The JSON forms of a few state values, as the state script prints them,
// for commands that print them on their own.

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/tags/tags_values.h"
#include "Tovrin/browser/browser_vocabulary.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin::dev {

// "browser", "image", "video", "audio", "document", "filePreview".
Json encodeViewerMode(ViewerMode mode);
// {"urls", "fileCountWithWholeFileTags", "wholeFileTagCount", "fileCountWithMoments",
//  "momentCount", "totalTaggedFileCount", "distinctTagCount"}.
Json encodeTagRemovalEligibility(const BrowserTagRemovalEligibility& eligibility);

}  // namespace tovrin::dev
