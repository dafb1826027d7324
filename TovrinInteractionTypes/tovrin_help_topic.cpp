/*
 * Supplies the two presentation texts of a help topic, its title and its symbol name, through two
 * parallel switches. A new topic needs a case in both, or it falls through to an empty string.
 */
#include "TovrinInteractionTypes/tovrin_help_topic.h"

namespace tovrin {

std::string title(TovrinHelpTopic value) {
    switch (value) {
    case TovrinHelpTopic::gettingStarted:
        return "Get Started";
    case TovrinHelpTopic::browseAndView:
        return "Browse and View";
    case TovrinHelpTopic::searchAndTranscribe:
        return "Search & Transcribe";
    case TovrinHelpTopic::tags:
        return "Tags";
    case TovrinHelpTopic::keyboardShortcuts:
        return "Keyboard Shortcuts";
    case TovrinHelpTopic::privacyAndData:
        return "Data and Privacy";
    }
    // No default case above, so compilers that check enum switches can warn about an unhandled
    // topic.
    return {};
}

// Returns a name, not an image; the strings are lookup keys, so a changed spelling must still
// match the later icon mapping.
std::string symbol(TovrinHelpTopic value) {
    switch (value) {
    case TovrinHelpTopic::gettingStarted:
        return "sparkles";
    case TovrinHelpTopic::browseAndView:
        return "photo.on.rectangle.angled";
    case TovrinHelpTopic::searchAndTranscribe:
        return "text.magnifyingglass";
    case TovrinHelpTopic::tags:
        return "tag";
    case TovrinHelpTopic::keyboardShortcuts:
        return "keyboard";
    case TovrinHelpTopic::privacyAndData:
        return "hand.raised";
    }
    // An empty symbol name results only for a value outside the listed topics, such as 0.
    return {};
}

}  // namespace tovrin
