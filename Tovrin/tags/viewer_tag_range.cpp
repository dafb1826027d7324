/*
 * Gives a tagged range its text identity and the two orders, by time and by name, that sorting
 * code needs, each worked out from its arguments alone.
 */
#include "Tovrin/tags/viewer_tag_range.h"

#include "Tovrin/timecode/time_code.h"

#include <QString>

#include <algorithm>

namespace tovrin {

std::string ViewerTagRange::id() const {
    return secondsIdentityText(interval.startSeconds()) + "-" + secondsIdentityText(interval.endSeconds());
}

bool ViewerTagRange::startsBefore(const ViewerTagRange& a, const ViewerTagRange& b) {
    if (a.interval.startSeconds() != b.interval.startSeconds())
        return a.interval.startSeconds() < b.interval.startSeconds();
    return a.interval.endSeconds() < b.interval.endSeconds();
}

bool ViewerTagRange::tagNameLess(const std::string& a, const std::string& b) {
    // Composing first makes "e" plus a combining accent equal to the single accented letter. UCS-4
    // matters too: in UTF-16, surrogates would place U+1F600 before U+FF01.
    const auto left = QString::fromStdString(a).normalized(QString::NormalizationForm_C).toUcs4();
    const auto right = QString::fromStdString(b).normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace tovrin
