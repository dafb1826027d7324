#pragma once
// Where a folder's generated outputs go, per output type. The texts of the
// output type and mode are the caller's and are kept exactly.

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct OutputRuleRow {
    std::string outputType;
    std::string mode;
    std::optional<std::string> destinationPath;
    friend bool operator==(const OutputRuleRow&, const OutputRuleRow&) = default;
};

class OutputRuleStoring {
public:
    virtual ~OutputRuleStoring() = default;
    // Replaces the folder's rule of that type; an absent destination is stored as NULL.
    virtual void saveOutputRule(const std::string& directoryPath, const std::string& outputType, const std::string& mode,
                                const std::optional<std::string>& destinationPath) = 0;
    virtual void deleteOutputRule(const std::string& directoryPath, const std::string& outputType) = 0;
    virtual void deleteOutputRules(const std::string& directoryPath) = 0;
    // In no fixed order.
    virtual std::vector<OutputRuleRow> outputRules(const std::string& directoryPath) const = 0;
};

}  // namespace tovrin
