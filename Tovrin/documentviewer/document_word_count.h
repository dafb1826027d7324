#pragma once
// The number of words in a document's text, as the reading statistics show
// it: Unicode word boundaries (UAX #29) that begin a word, that is, where a
// letter or a number follows. Punctuation and white space are not words.
//
//   countDocumentWords(u"It’s 9 o’clock — time."_s)   // 4
//
// No substring is made. Pure; any thread (the viewer runs it on a worker).

#include <QString>

#include <cstdint>

namespace tovrin {

std::int64_t countDocumentWords(const QString& text);

}  // namespace tovrin
