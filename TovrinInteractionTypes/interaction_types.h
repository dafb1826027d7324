#pragma once
// The interaction vocabulary: the values that views and UI automation must
// spell the same way. Choice enumerations with their titles, fixed action
// titles, counted nouns, accessibility texts, the tag-name rule and the
// accessibility identifier catalogue. Everything here is pure, takes and returns UTF-8
// std::string, does no localisation, and may be called from any thread.
//
//   using namespace tovrin;
//   for (auto sort : allCases<BrowserSort>()) menu->addAction(QString::fromStdString(title(sort)));
//   auto name = TovrinTagName::normalized(typed);          // nullopt: invalid tag name
//   chip->setObjectName(QString::fromStdString(InteractionID::Tags::token(name->key, false)));

#include "TovrinInteractionTypes/choice_enumeration.h"

#include "TovrinInteractionTypes/browser_mode.h"
#include "TovrinInteractionTypes/browser_sort.h"
#include "TovrinInteractionTypes/media_filter.h"
#include "TovrinInteractionTypes/search_scope.h"
#include "TovrinInteractionTypes/tovrin_help_topic.h"
#include "TovrinInteractionTypes/transcript_export_format.h"

#include "TovrinInteractionTypes/count_phrase.h"
#include "TovrinInteractionTypes/tovrin_accessibility_state.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"
#include "TovrinInteractionTypes/tovrin_folder_intelligence_vocabulary.h"
#include "TovrinInteractionTypes/transcript_find_status.h"
#include "TovrinInteractionTypes/viewer_zoom_accessibility.h"

#include "TovrinInteractionTypes/tag_name.h"

#include "TovrinInteractionTypes/interaction_catalogue.h"
#include "TovrinInteractionTypes/interaction_id.h"
