// How much of a watch's saved scope can be searched, for each kind of rule.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// One row of the table: a watch saved with these scopes and this query, the folder paths that are
// enabled, and the coverage that must follow from the two. The name only labels a failed row.
struct CoverageCase {
    const char* name;
    std::vector<std::string> scopes;
    std::string query;
    std::set<std::string> enabled;
    // A partial coverage gives the enabled scopes first and all scopes second: /a and /b with only
    // /b enabled is partial(1, 2).
    MomentWatchCoverage expected;
};

// A query that needs transcripts, or does not compile, is judged by how many of its own scopes are
// enabled, so the extra /c in the first row changes nothing. Tag clauses alone, or joined with
// name or path clauses, need no enabled folder. A tag beside a transcript term keeps the watch
// partial even at zero: only /z enabled gives partial(0, 2), not unavailable.
TEST(MomentWatchCoverage, FollowsTheRuleAndTheEnabledFolders) {
    const std::vector<CoverageCase> cases = {
        {"every folder enabled", {"/a", "/b"}, "budget", {"/a", "/b", "/c"}, MomentWatchCoverage::available()},
        {"one of two enabled", {"/a", "/b"}, "budget", {"/b"}, MomentWatchCoverage::partial(1, 2)},
        {"none enabled, transcript rule", {"/a", "/b"}, "budget", {}, MomentWatchCoverage::unavailable()},
        {"none enabled, tag and transcript term", {"/a", "/b"}, "tag:travel budget", {"/z"},
         MomentWatchCoverage::partial(0, 2)},
        {"only tag clauses", {"/a"}, "tag:travel OR tag:work", {}, MomentWatchCoverage::available()},
        {"tags with name and path clauses", {"/a", "/b"}, "tag:travel name:clip path:2024", {},
         MomentWatchCoverage::available()},
        {"tags with name clauses, partly enabled", {"/a", "/b"}, "tag:travel name:clip", {"/a"},
         MomentWatchCoverage::available()},
        {"name clause without tag needs folders", {"/a"}, "name:clip", {}, MomentWatchCoverage::unavailable()},
        {"query that does not compile, none enabled", {"/a"}, "budget AND", {}, MomentWatchCoverage::unavailable()},
        {"query that does not compile, all enabled", {"/a"}, "budget AND", {"/a"}, MomentWatchCoverage::available()},
        {"query that does not compile, partly enabled", {"/a", "/b"}, "budget AND", {"/b"},
         MomentWatchCoverage::partial(1, 2)},
        // Exact paths only: neither a parent nor a subfolder counts.
        {"parent folder enabled", {"/media/talks"}, "budget", {"/media"}, MomentWatchCoverage::unavailable()},
        {"subfolder enabled", {"/media"}, "budget", {"/media/talks"}, MomentWatchCoverage::unavailable()},
        {"negated tag still needs transcripts", {"/a", "/b"}, "budget NOT tag:travel", {"/a"},
         MomentWatchCoverage::partial(1, 2)},
    };
    for (const auto& c : cases) {
        const auto definition = test::watchDefinition("Watch", c.scopes, c.query);
        // The coverage depends on these two arguments, so no watch has to be loaded, and a failed
        // row does not stop the later ones.
        EXPECT_EQ(MomentWatchController::computeCoverage(definition, c.enabled), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tovrin
