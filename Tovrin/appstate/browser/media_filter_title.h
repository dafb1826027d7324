#pragma once
// The media filter control's title of a set of filters: "All" for none, one
// title, two joined by " + " in the enumeration's order ("Images + Videos"),
// or the count and " Types" ("3 Types"). Pure; any thread.

#include "TovrinInteractionTypes/media_filter.h"

#include <set>
#include <string>

namespace tovrin {

std::string mediaFilterTitle(const std::set<MediaFilter>& filters);

}  // namespace tovrin
