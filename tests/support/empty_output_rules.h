#pragma once
// A per-folder output rule store that holds no rules, so that only the
// app-wide rules decide (tools and benchmarks without a transcript store).

#include "Tovrin/transcripts/output_rule_storing.h"

namespace tovrin::test {

class EmptyOutputRules final : public OutputRuleStoring {
public:
    void saveOutputRule(const std::string&, const std::string&, const std::string&,
                        const std::optional<std::string>&) override {}
    void deleteOutputRule(const std::string&, const std::string&) override {}
    void deleteOutputRules(const std::string&) override {}
    std::vector<OutputRuleRow> outputRules(const std::string&) const override { return {}; }
};

}  // namespace tovrin::test
