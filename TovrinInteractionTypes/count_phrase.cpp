/*
 * Writes a count in decimal followed by the noun that agrees with it.
 */
#include "TovrinInteractionTypes/count_phrase.h"

namespace tovrin {

std::string_view countedNoun(std::int64_t count, std::string_view singular, std::string_view plural) {
    // The result views the caller's text, so that text must outlive it.
    return count == 1 ? singular : plural;
}

std::string countPhrase(std::int64_t count, std::string_view singular, std::string_view plural) {
    std::string phrase = std::to_string(count);
    phrase += ' ';
    phrase += countedNoun(count, singular, plural);
    return phrase;
}

}  // namespace tovrin
