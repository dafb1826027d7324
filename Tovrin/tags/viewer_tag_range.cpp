#include "Tovrin/tags/viewer_tag_range.h"

#include <QString>

#include <algorithm>
#include <charconv>

namespace tovrin {

std::string viewerTagRangeSecondsText(double seconds) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, written.ptr);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";  // 'e' exponent, "inf", "nan"
    return text;
}

std::string ViewerTagRange::id() const {
    return viewerTagRangeSecondsText(interval.startSeconds()) + "-" + viewerTagRangeSecondsText(interval.endSeconds());
}

bool ViewerTagRange::startsBefore(const ViewerTagRange& a, const ViewerTagRange& b) {
    if (a.interval.startSeconds() != b.interval.startSeconds())
        return a.interval.startSeconds() < b.interval.startSeconds();
    return a.interval.endSeconds() < b.interval.endSeconds();
}

bool ViewerTagRange::tagNameLess(const std::string& a, const std::string& b) {
    const auto left = QString::fromStdString(a).normalized(QString::NormalizationForm_C).toUcs4();
    const auto right = QString::fromStdString(b).normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace tovrin
