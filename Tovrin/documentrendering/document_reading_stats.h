#pragma once
// The word count the inspector shows for a text document.
//
//   DocumentReadingStats::of(u"one, two; three.").words   // 3
//
// Pure; any thread (the viewer counts on a background task).

#include <QStringView>

#include <cstdint>

namespace tovrin {

struct DocumentReadingStats {
    std::int64_t words = 0;
    friend bool operator==(const DocumentReadingStats&, const DocumentReadingStats&) = default;

    // Words as Unicode word boundaries find them (ICU); punctuation and white
    // space are no words, numbers are.
    static DocumentReadingStats of(QStringView text);
};

}  // namespace tovrin
