#pragma once
// The signposts of opening files handed in from outside: one signposter
// (category "ExternalOpenPerformance") and the static names of its stages.
//
//   auto interval = ExternalOpenPerformance::beginInterval(ExternalOpenPerformance::kDispatch);
//   ...
//   ExternalOpenPerformance::endInterval(ExternalOpenPerformance::kDispatch, interval);
//
// A second end of the same interval is traced as "[Error] Interval already
// ended". Any thread.

#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <string_view>

namespace tovrin {

class ExternalOpenPerformance {
public:
    static constexpr const char* kCategory = "ExternalOpenPerformance";
    static constexpr const char* kDispatch = "ExternalOpenDispatch";
    static constexpr const char* kParentReconciliation = "ExternalParentReconciliation";
    static constexpr const char* kParentMatching = "ExternalParentMatching";
    static constexpr const char* kMultiMatching = "ExternalMultiMatching";
    static constexpr const char* kRequestNormalization = "ExternalRequestNormalization";
    static constexpr const char* kItemPreparation = "ExternalItemPreparation";
    static constexpr const char* kQuickPreparation = "ExternalQuickPreparation";

    static SignpostIntervalState beginInterval(std::string_view name);
    static void endInterval(std::string_view name, SignpostIntervalState& state);
    static const Signposter& signposter();

    // An interval that ends when it is ended or, at the latest, when it goes:
    // work dropped with the object it was posted to still ends its stage.
    class Interval {
    public:
        explicit Interval(const char* name) : m_name(name), m_state(beginInterval(name)) {}
        ~Interval() { end(); }
        Interval(const Interval&) = delete;
        Interval& operator=(const Interval&) = delete;
        void end() {
            if (m_ended) return;
            m_ended = true;
            endInterval(m_name, m_state);
        }

    private:
        const char* m_name;
        SignpostIntervalState m_state;
        bool m_ended = false;
    };
};

}  // namespace tovrin
