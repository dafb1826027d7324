#pragma once
// The validated table of capability implementations a pipeline runs.

#include "Tovrin/intelligencework/intelligence_capability.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovrin {

class IntelligenceCapabilityFactory {
public:
    using Table = std::map<std::string, std::shared_ptr<IntelligenceCapability>, std::less<>>;

    // Reads each descriptor once, in list order. The first invalid descriptor
    // throws invalidDescriptor, the first repeated id duplicateCapability
    // (validity is checked first); no partial factory exists.
    explicit IntelligenceCapabilityFactory(const std::vector<std::shared_ptr<IntelligenceCapability>>& capabilities);

    const Table& capabilities() const { return m_capabilities; }
    // The capability under id, or null.
    std::shared_ptr<IntelligenceCapability> capability(std::string_view id) const;

    // The descriptor rules the constructor applies.
    static bool isValidDescriptor(const IntelligenceCapabilityDescriptor& descriptor);

private:
    Table m_capabilities;
};

}  // namespace tovrin
