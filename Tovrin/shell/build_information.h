#pragma once
// Which build this is, as the About dialog, `tovrin --version-info` and the
// support summary show it: the build number and the source commit of
// build-info.json (what the other platform keeps as "CFBundleVersion" and
// "TovrinSourceCommit"), cleaned.
//
//   auto info = currentBuildInfo();
//   BuildInformation::aboutVersionText(info);   // "42 · 1a2b3c4", or "42", or nothing
//
// Pure; any thread.

#include "Tovrin/core/bundle_source_commit.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>
#include <string>

namespace tovrin::BuildInformation {

// The trimmed source commit, none when absent, blank or unexpanded.
inline std::optional<std::string> sourceCommit(const std::optional<BuildInfo>& info) { return bundleSourceCommit(info); }
// The build number when it is a string.
std::optional<std::string> build(const std::optional<BuildInfo>& info);
// The build number followed by " · " and the commit when there is one;
// none without a build number (the dialog then shows the version alone).
std::optional<std::string> aboutVersionText(const std::optional<BuildInfo>& info);
// {"build": …, "sourceCommit": …, "aboutVersion": …, "version": …}, null where absent.
Json versionInfo(const std::optional<BuildInfo>& info);

}  // namespace tovrin::BuildInformation
