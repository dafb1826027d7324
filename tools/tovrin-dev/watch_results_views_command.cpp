// The Moment Watch results view for ui shot: the table with mixed sections
// (one collapsed, a selection and a focus), the header with its rules panel,
// and each content state.
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_results_view.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/Tovrin/momentwatch/momentwatch_ui/results_view_fixture.h"

#include <functional>

namespace tovrin::dev {
namespace watch_results_views {

using namespace tovrin::test::results;

constexpr QSize kSize(760, 520);

std::unique_ptr<QWidget> pane(std::function<void(MomentWatchResultsInputs&)> adjust,
                              std::function<void(MomentWatchResultsPane&)> after = {}) {
    MomentWatchResultsInputs inputs = resultsInputs(liveState(mixedMoments(), MomentWatchFreshness::current(),
                                                              MomentWatchCoverage::available(),
                                                              MomentWatchExactSummary{9, 8, 4}));
    adjust(inputs);
    auto view = std::make_unique<MomentWatchResultsPane>(MomentWatchResultsActions{});
    view->present(std::move(inputs));
    if (after) after(*view);
    return view;
}

const ViewGalleryEntry kTable("moment-watch.results.table",
                              "Moment table: mixed sections, radio.m4a collapsed, two selected, one focused", kSize,
                              [](ViewFixture&) {
                                  return pane([](MomentWatchResultsInputs& in) {
                                      const auto& m = in.state->matches;
                                      in.settings.collapsed = {"/media/Interviews/radio.m4a"};
                                      in.selected = {m[1].id(), m[2].id()};
                                      in.focused = m[2].id();
                                  });
                              });

const ViewGalleryEntry kRules("moment-watch.results.header.rules",
                              "The header with the rules panel open, two scopes, partial coverage, refreshing",
                              QSize(760, 260), [](ViewFixture&) {
                                  return pane(
                                      [](MomentWatchResultsInputs& in) {
                                          in.state->coverage = MomentWatchCoverage::partial(1, 2);
                                          in.state->freshness = MomentWatchFreshness::refreshing();
                                      },
                                      [](MomentWatchResultsPane& p) { p.setShowsWatchDetails(true); });
                              });

const ViewGalleryEntry kUnavailable("moment-watch.results.unavailable", "No live state: Moment Watch Unavailable",
                                    kSize, [](ViewFixture&) {
                                        return pane([](MomentWatchResultsInputs& in) { in.state.reset(); });
                                    });

const ViewGalleryEntry kError("moment-watch.results.error", "A failed refresh without Moments", kSize,
                              [](ViewFixture&) {
                                  return pane([](MomentWatchResultsInputs& in) {
                                      in.state->matches.clear();
                                      in.state->freshness = MomentWatchFreshness::error(
                                          "The transcript index could not be read.\n\nCode: TVR-WAT-0001");
                                  });
                              });

const ViewGalleryEntry kFinding("moment-watch.results.finding", "Refreshing without Moments yet", kSize,
                                [](ViewFixture&) {
                                    return pane([](MomentWatchResultsInputs& in) {
                                        in.state->matches.clear();
                                        in.state->summary.reset();
                                        in.state->freshness = MomentWatchFreshness::refreshing();
                                    });
                                });

const ViewGalleryEntry kEmpty("moment-watch.results.empty", "A transcript rule with no Moments", kSize,
                              [](ViewFixture&) {
                                  return pane([](MomentWatchResultsInputs& in) {
                                      in.state->matches.clear();
                                      in.state->summary = MomentWatchExactSummary{0, 0, 0};
                                  });
                              });

const ViewGalleryEntry kEmptyTagged("moment-watch.results.empty-tagged", "A tag rule with no Moments", kSize,
                                    [](ViewFixture&) {
                                        MomentWatchResultsInputs in = resultsInputs(
                                            liveState({}, MomentWatchFreshness::current(), MomentWatchCoverage::available(),
                                                      MomentWatchExactSummary{0, 0, 0}, "tag:interview"));
                                        auto view = std::make_unique<MomentWatchResultsPane>(MomentWatchResultsActions{});
                                        view->present(std::move(in));
                                        return view;
                                    });

const ViewGalleryEntry kScopes("moment-watch.results.scopes-unavailable",
                               "No scope can be evaluated (earlier Moments kept)", kSize, [](ViewFixture&) {
                                   return pane([](MomentWatchResultsInputs& in) {
                                       in.state->coverage = MomentWatchCoverage::unavailable();
                                   });
                               });

const ViewGalleryEntry kNoSources("moment-watch.results.no-source-matches",
                                  "The source search hides every source", kSize, [](ViewFixture&) {
                                      return pane([](MomentWatchResultsInputs& in) {
                                          in.settings.searchText = "  lighthouse\n";
                                      });
                                  });

}  // namespace watch_results_views
}  // namespace tovrin::dev
