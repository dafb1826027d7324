#pragma once
// The interaction vocabulary: tag-name rules and the other values that views
// and UI automation must spell the same way. Everything here is pure, takes and
// returns UTF-8 std::string, and may be called from any thread.

#include "TovrinInteractionTypes/tag_name.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/interaction_catalogue.h"
