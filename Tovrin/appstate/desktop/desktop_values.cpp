// The help pages' addresses from the build's configuration.
#include "Tovrin/appstate/desktop/desktop_values.h"

namespace tovrin {

WebPageAddresses WebPageAddresses::fromBuildInfo(const std::optional<BuildInfo>& buildInfo) {
    if (!buildInfo) return {};
    return {buildInfo->string("supportPageURL").value_or(""), buildInfo->string("privacyPageURL").value_or("")};
}

}  // namespace tovrin
