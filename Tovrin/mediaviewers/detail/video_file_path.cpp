/*
 * Builds the text that stands for a video's path: one function makes the path absolute and
 * lexical, the other normalises text for comparison.
 */
#include "Tovrin/mediaviewers/detail/video_file_path.h"

#include "Tovrin/files/standardized_path.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include <QString>

#include <algorithm>
#include <system_error>

namespace tovrin::detail {

std::string standardizedVideoPath(const std::filesystem::path& url) {
    if (url.empty()) return {};
    std::error_code error;
    const std::filesystem::path absolute = url.is_absolute() ? url : std::filesystem::absolute(url, error);
    if (error) return {};
    return standardizedPath(absolute.native());
}

std::string canonicalPathKey(std::string_view path) {
    // Most paths are ASCII, which normalisation leaves as it is.
    if (std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(path);
    // QString would replace bad bytes with U+FFFD, so two different broken names could become
    // equal.
    if (!json::isValidUtf8(path)) return std::string(path);
    // An e followed by U+0301 becomes U+00E9, so both spellings give one key.
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

}  // namespace tovrin::detail
