#pragma once
// The product's web pages the help links open, and their addresses from the
// installation's configuration.
//
//   WebPageAddresses pages = WebPageAddresses::fromBuildInfo(currentBuildInfo());
//   pages.address(WebPage::privacy);                       // "" when the build names none

#include "TovrinIntelligenceCore/foundation/build_info.h"

#include <optional>
#include <string>

namespace tovrin {

// The product's web pages the help links open.
enum class WebPage { support = 1, privacy };

// Their addresses, from the installation's configuration (build-info.json's
// "supportPageURL" and "privacyPageURL"); empty when it names none.
struct WebPageAddresses {
    std::string support;
    std::string privacy;

    static WebPageAddresses fromBuildInfo(const std::optional<BuildInfo>& buildInfo);
    const std::string& address(WebPage page) const { return page == WebPage::support ? support : privacy; }
    friend bool operator==(const WebPageAddresses&, const WebPageAddresses&) = default;
};

}  // namespace tovrin
