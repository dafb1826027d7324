/*
 * Reduces the build's recorded commit to usable text or nothing, so callers handle one empty case.
 */
#include "Tovrin/core/bundle_source_commit.h"

#include <QString>

namespace tovrin {

std::optional<std::string> bundleSourceCommit(const std::optional<BuildInfo>& buildInfo) {
    if (!buildInfo) return std::nullopt;
    const auto raw = buildInfo->sourceCommit();
    if (!raw) return std::nullopt;
    const QString trimmed = QString::fromStdString(*raw).trimmed();
    // Trimming comes first, so a placeholder with spaces around it is still recognised.
    if (trimmed.isEmpty() || trimmed.startsWith(u"$(")) return std::nullopt;
    // A CMake "@VARIABLE@" the build never substituted is unexpanded too.
    if (trimmed.size() >= 2 && trimmed.startsWith(u'@') && trimmed.endsWith(u'@')) return std::nullopt;
    return trimmed.toStdString();
}

}  // namespace tovrin
