// The rule section's judgement of a rule per keystroke against the parser
// alone: a 500-character rule typed one character at a time, each prefix
// given to MomentWatchRuleStatus::of and the issue test (what the section
// computes on every draw) and, in the same run, to the parser alone.
// Reported: "status_us" and "parse_us" per keystroke and "status_per_parse".
#include "Tovrin/momentwatch/builder/moment_watch_rule_status.h"
#include "Tovrin/search/canonical_search_query.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace tovrin;
using Clock = std::chrono::steady_clock;

// A rule of nested groups, phrases, exclusions and words, cut to 500 characters at a word's end.
std::string longRule() {
    const std::vector<std::string> groups = {
        "(contract OR agreement OR \"master services\")", "\"termination clause\"", "NOT draft",
        "(renewal OR extension OR amendment)", "NOT (template OR sample)", "budget", "(review OR approval)",
        "\"signed copy\"", "NOT obsolete", "(client OR customer OR partner)"};
    std::string rule;
    for (std::size_t i = 0; rule.size() < 500; ++i) {
        const std::string& next = groups[i % groups.size()];
        if (rule.size() + next.size() + 5 > 500) break;
        if (!rule.empty()) rule += " AND ";
        rule += next;
    }
    while (rule.size() < 500) rule += rule.size() % 2 ? ' ' : 'x';
    return rule;
}

void BM_RuleStatusPerKeystroke(benchmark::State& state) {
    const std::string rule = longRule();
    double statusSeconds = 0, parseSeconds = 0;
    std::size_t valid = 0;
    for (auto _ : state) {
        const auto statusStart = Clock::now();
        for (std::size_t length = 1; length <= rule.size(); ++length) {
            const std::string_view typed(rule.data(), length);
            const MomentWatchRuleStatus status = MomentWatchRuleStatus::of(typed);
            const bool issue = momentWatchRuleHasIssue(typed);
            valid += status.kind == MomentWatchRuleStatus::Kind::valid;
            benchmark::DoNotOptimize(issue);
        }
        const auto parseStart = Clock::now();
        for (std::size_t length = 1; length <= rule.size(); ++length) {
            const auto parsed = CanonicalSearchQueryParser::parse(std::string_view(rule.data(), length));
            benchmark::DoNotOptimize(parsed);
        }
        const auto end = Clock::now();
        statusSeconds += std::chrono::duration<double>(parseStart - statusStart).count();
        parseSeconds += std::chrono::duration<double>(end - parseStart).count();
    }
    const double keystrokes = double(state.iterations()) * double(rule.size());
    state.counters["rule_characters"] = double(rule.size());
    state.counters["status_us"] = statusSeconds / keystrokes * 1e6;
    state.counters["parse_us"] = parseSeconds / keystrokes * 1e6;
    state.counters["status_per_parse"] = statusSeconds / parseSeconds;
    state.counters["valid_prefixes"] = double(valid) / double(state.iterations());
}

BENCHMARK(BM_RuleStatusPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
