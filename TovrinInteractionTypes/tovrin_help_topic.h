#pragma once
// The topics of the help window, listed in this order.

#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <string>
#include <utility>

namespace tovrin {

enum class TovrinHelpTopic {
    gettingStarted = 1,
    browseAndView,
    searchAndTranscribe,
    tags,
    keyboardShortcuts,
    privacyAndData,
};

template <>
struct ChoiceEnumerationTraits<TovrinHelpTopic> {
    static constexpr std::array<std::pair<TovrinHelpTopic, const char*>, 6> names{{
        {TovrinHelpTopic::gettingStarted, "gettingStarted"},
        {TovrinHelpTopic::browseAndView, "browseAndView"},
        {TovrinHelpTopic::searchAndTranscribe, "searchAndTranscribe"},
        {TovrinHelpTopic::tags, "tags"},
        {TovrinHelpTopic::keyboardShortcuts, "keyboardShortcuts"},
        {TovrinHelpTopic::privacyAndData, "privacyAndData"},
    }};
};

std::string title(TovrinHelpTopic value);
// The system symbol shown beside the topic (a symbol name, mapped to an icon later).
std::string symbol(TovrinHelpTopic value);

}  // namespace tovrin
