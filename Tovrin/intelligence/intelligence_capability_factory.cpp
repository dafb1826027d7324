/*
 * Builds a lookup table from capability id to implementation, refusing the whole list at the first
 * bad entry. The descriptor is checked before the id is looked up, so an empty id is reported as
 * invalid, not as a duplicate.
 */
#include "Tovrin/intelligence/intelligence_capability_factory.h"

namespace tovrin {

bool IntelligenceCapabilityFactory::isValidDescriptor(const IntelligenceCapabilityDescriptor& descriptor) {
    if (descriptor.capabilityID.empty() || descriptor.displayName.empty() || descriptor.recipeIdentifier.empty() ||
        descriptor.supportedMedia.empty())
        return false;
    const auto& profile = descriptor.resources;
    if (profile.estimatedPeakMemoryMegabytes < 0 || profile.estimatedTemporaryDiskMegabytes < 0 ||
        profile.maximumConcurrency < 1)
        return false;
    const auto& retry = descriptor.retryPolicy;
    // A policy that never retries passes without its attempt count being read. Otherwise 1 and 10
    // are accepted, 0 and 11 refused.
    return retry.isNever() || (retry.maxAttempts() >= 1 && retry.maxAttempts() <= 10);
}

IntelligenceCapabilityFactory::IntelligenceCapabilityFactory(
    const std::vector<std::shared_ptr<IntelligenceCapability>>& capabilities) {
    using Error = IntelligenceCapabilityFactoryError;
    for (const auto& capability : capabilities) {
        // A null entry has no descriptor to read, so the error carries an empty id.
        if (!capability) throw Error(Error::Kind::invalidDescriptor, {});
        const IntelligenceCapabilityDescriptor descriptor = capability->descriptor();
        if (!isValidDescriptor(descriptor)) throw Error(Error::Kind::invalidDescriptor, descriptor.capabilityID);
        // Without this check emplace would silently keep the first entry and drop the second.
        if (m_capabilities.contains(descriptor.capabilityID))
            throw Error(Error::Kind::duplicateCapability, descriptor.capabilityID);
        m_capabilities.emplace(descriptor.capabilityID, capability);
    }
}

std::shared_ptr<IntelligenceCapability> IntelligenceCapabilityFactory::capability(std::string_view id) const {
    auto found = m_capabilities.find(id);
    return found == m_capabilities.end() ? nullptr : found->second;
}

}  // namespace tovrin
