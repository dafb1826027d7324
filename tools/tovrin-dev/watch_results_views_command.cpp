// The Moment Watch results view for ui shot: the table with mixed sections
// (one collapsed, a selection and a focus), the header with its rules panel,
// and each content state.
#include "Tovrin/momentwatch/momentwatch_ui/moment_detail_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_gallery_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_results_view.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QAbstractButton>
#include <QScrollBar>

#include "tests/Tovrin/momentwatch/momentwatch_ui/results_view_fixture.h"

#include <functional>

namespace tovrin::dev {
namespace watch_results_views {

using namespace tovrin::test::results;

// Shared by the table, scrolled and content-state entries. pane() does not resize the view it
// returns, so this size travels only through the entry; modePane(), detail() and barPane() take a
// size and apply it themselves.
constexpr QSize kSize(760, 520);

// Builds one baseline, lets adjust edit it, presents it once, then hands the presented pane to
// after. Anything that belongs to the inputs must be set in adjust, because they are moved away by
// present(); after gets the view only. adjust has to be callable, since an empty std::function
// throws std::bad_function_call.
std::unique_ptr<QWidget> pane(std::function<void(MomentWatchResultsInputs&)> adjust,
                              std::function<void(MomentWatchResultsPane&)> after = {}) {
    // The summary is a literal, independent of the Moments. An adjust that clears the matches does
    // not change these counts; it has to set or reset the summary itself, as kEmpty and kFinding
    // do.
    MomentWatchResultsInputs inputs = resultsInputs(liveState(mixedMoments(), MomentWatchFreshness::current(),
                                                              MomentWatchCoverage::available(),
                                                              MomentWatchExactSummary{9, 8, 4}));
    adjust(inputs);
    auto view = std::make_unique<MomentWatchResultsPane>(MomentWatchResultsActions{});
    view->present(std::move(inputs));
    // after defaults to an empty function, and calling that would throw, hence the test.
    if (after) after(*view);
    return view;
}

// Overlaps the row states on purpose: matches[1] is selected only, matches[2] is selected and
// focused, matches[3] carries the tags. The indexing is unchecked, so mixedMoments() must keep at
// least four Moments, in an order that leaves these rows visible outside the collapsed section.
const ViewGalleryEntry kTable("moment-watch.results.table",
                              "Moment table: mixed sections, radio.m4a collapsed, two selected, one focused, one with tag chips", kSize,
                              [](ViewFixture&) {
                                  return pane([](MomentWatchResultsInputs& in) {
                                      UserTagMatchPresentation tags;
                                      tags.tags = {"Launch", "Q3"};
                                      tags.hasTranscript = true;
                                      tags.snippet = "we should \u0001ship\u0002 it";
                                      in.state->matches[3].tagPresentation = tags;
                                      // A reference to the list in the inputs, not a copy; the ids
                                      // below therefore come from the very Moments that are
                                      // presented.
                                      const auto& m = in.state->matches;
                                      // Sections are named by their media path, not by a Moment
                                      // id. The text must equal the path used in the fixture,
                                      // otherwise no section matches it and nothing is shown
                                      // collapsed.
                                      in.settings.collapsed = {"/media/Interviews/radio.m4a"};
                                      in.selected = {m[1].id(), m[2].id()};
                                      in.focused = m[2].id();
                                  });
                              });

// The view lays itself out when drawn; the scroll waits for that.
class ScrolledPane final : public QWidget {
public:
    // Ownership changes hands here: release() gives up the unique_ptr and setParent() makes this
    // widget the Qt parent, which deletes the pane with itself. The pane was never shown on its
    // own, so it becomes visible together with this wrapper. The argument must not be null.
    explicit ScrolledPane(std::unique_ptr<QWidget> pane) : m_pane(pane.release()) {
        m_pane->setParent(this);
    }
protected:
    // Qt delivers a pending resize before a widget is first shown, so the offset is in place for
    // the first drawing. The order matters: the geometry fixes the table's size, the layout works
    // from that size, and only then is the scroll bar set. Every later resize puts the same offset
    // back.
    void resizeEvent(QResizeEvent*) override {
        m_pane->setGeometry(rect());
        // The search covers all descendants and gives null when there is no table, which the next
        // line does not check. The wrapped pane must therefore be one that holds a
        // MomentTableView.
        auto* table = m_pane->findChild<MomentTableView*>();
        table->layOutNow();
        // setValue() clamps to the bar's current range, so a value set before the layout could be
        // cut short by an outdated range. The offset is two rows plus 30 and follows kRowHeight
        // when that changes.
        table->verticalScrollBar()->setValue(MomentTableView::kRowHeight * 2 + 30);
    }
private:
    // Not an owner; the Qt parent relation set in the constructor decides its lifetime.
    QWidget* m_pane;
};

const ViewGalleryEntry kScrolled("moment-watch.results.table.pinned",
                                 "The table scrolled: harbour.mov's header pinned at the top edge", kSize,
                                 [](ViewFixture&) {
                                     // pane() has already presented the focus when the wrapper is
                                     // constructed, so the scroll offset is applied after the
                                     // focus, not before it.
                                     return std::make_unique<ScrolledPane>(pane([](MomentWatchResultsInputs& in) {
                                         in.focused = in.state->matches[3].id();
                                     }));
                                 });

// Same width as kSize and half its height, 260 against 520. The panel is opened by a call on the
// pane itself, which does not exist yet while adjust runs; that is why this entry uses the second
// callback.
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
                                        // Removes the whole state, not just its Moments. Nothing
                                        // may go through in.state-> after this, whereas the other
                                        // callbacks can rely on the state that pane() has put
                                        // there.
                                        return pane([](MomentWatchResultsInputs& in) { in.state.reset(); });
                                    });

const ViewGalleryEntry kError("moment-watch.results.error", "A failed refresh without Moments", kSize,
                              [](ViewFixture&) {
                                  return pane([](MomentWatchResultsInputs& in) {
                                      // The earlier Moments have to go for this case; kScopes
                                      // shows the opposite, a problem reported while the Moments
                                      // stay.
                                      in.state->matches.clear();
                                      in.state->freshness = MomentWatchFreshness::error(
                                          "The transcript index could not be read.\n\nCode: TVR-WAT-0001");
                                  });
                              });

const ViewGalleryEntry kFinding("moment-watch.results.finding", "Refreshing without Moments yet", kSize,
                                [](ViewFixture&) {
                                    return pane([](MomentWatchResultsInputs& in) {
                                        in.state->matches.clear();
                                        // No summary at all means the counts are not known yet.
                                        // kEmpty differs by giving exact zeros together with the
                                        // baseline's current freshness, so "still looking" and
                                        // "nothing found" stay two separate inputs.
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
                                        // Does not use pane(), because the rule text is an
                                        // argument of liveState() and pane() calls that without
                                        // one. The rest equals kEmpty: no Moments, current,
                                        // coverage available, summary 0, 0, 0.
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
                                       // Only the coverage departs from the baseline; Moments,
                                       // summary and freshness are left as they were.
                                       in.state->coverage = MomentWatchCoverage::unavailable();
                                   });
                               });

const ViewGalleryEntry kNoSources("moment-watch.results.no-source-matches",
                                  "The source search hides every source", kSize, [](ViewFixture&) {
                                      return pane([](MomentWatchResultsInputs& in) {
                                          // The Moments remain in the state and only the filter
                                          // differs, unlike kEmpty, where the list itself is
                                          // empty. The word has spaces before it and a newline
                                          // after it, so the entry also covers search text with
                                          // surrounding white space.
                                          in.settings.searchText = "  lighthouse\n";
                                      });
                                  });

// ---- The grid, the gallery and the Moment detail

std::unique_ptr<QWidget> modePane(BrowserMode mode, QSize size, std::function<void(MomentWatchResultsInputs&)> adjust) {
    // Capturing mode and adjust by reference works because pane() calls this before it returns; if
    // pane() ever kept the callback, they would have to be copied. The mode is set first, so
    // adjust sees it and has the last word.
    return pane([&](MomentWatchResultsInputs& in) {
        in.settings.mode = mode;
        // Runs after present(), so here the pane gets its content first and its size second;
        // detail() and barPane() do it the other way round.
        adjust(in);
    }, [size](MomentWatchResultsPane& p) { p.resize(size); });
}

// The size is written twice, once for the entry and once for the pane, here and in the entries
// below that pass one to a helper. Change both together.
const ViewGalleryEntry kGrid("moment-watch.results.grid",
                             "Moment grid: radio.m4a collapsed, a selected and a focused card, walk.mov unavailable, tag chips",
                             QSize(900, 640), [](ViewFixture&) {
                                 return modePane(BrowserMode::grid, QSize(900, 640), [](MomentWatchResultsInputs& in) {
                                     UserTagMatchPresentation tags;
                                     tags.tags = {"Launch", "Q3"};
                                     tags.hasTranscript = true;
                                     tags.snippet = "we should \u0001ship\u0002 it this quarter, and tell the harbour team";
                                     in.state->matches[1].tagPresentation = tags;
                                     const auto& m = in.state->matches;
                                     in.settings.collapsed = {"/media/Interviews/radio.m4a"};
                                     // Matched by media path like the collapsed sections; the
                                     // assignment replaces the whole list, leaving walk.mov as the
                                     // single unreachable source.
                                     in.state->unreachableMediaPaths = {"/media/Clips/walk.mov"};
                                     in.selected = {m[1].id(), m[2].id()};
                                     in.focused = m[2].id();
                                 });
                             });

const ViewGalleryEntry kGalleryWide("moment-watch.results.gallery.wide",
                                    "Moment gallery, wide: a video Moment previewed beside its column, the strip below",
                                    QSize(1000, 620), [](ViewFixture&) {
                                        return modePane(BrowserMode::gallery, QSize(1000, 620), [](MomentWatchResultsInputs& in) {
                                            const auto& m = in.state->matches;
                                            in.selected = {m[1].id(), m[2].id()};
                                            // The focus picks the previewed Moment, here the first
                                            // of the two selected ones, so selection and preview
                                            // can be told apart.
                                            in.focused = m[1].id();
                                        });
                                    });

const ViewGalleryEntry kGalleryNarrow("moment-watch.results.gallery.narrow",
                                      "Moment gallery, narrow: an image Moment previewed under its caption", QSize(600, 560),
                                      [](ViewFixture&) {
                                          return modePane(BrowserMode::gallery, QSize(600, 560), [](MomentWatchResultsInputs& in) {
                                              // Picks the image by its position, so it needs at
                                              // least seven Moments in mixedMoments(). Reordering
                                              // that fixture would silently preview another kind
                                              // of Moment.
                                              in.focused = in.state->matches[6].id();
                                          });
                                      });

// Shows the detail view by itself, without a results pane or live state. The Moment is taken by
// value, so callers can move in one they have edited or pass a temporary. The size is set before
// present(), so the content meets its final size at once.
std::unique_ptr<QWidget> detail(MomentMatch match, bool unavailable, QSize size) {
    auto view = std::make_unique<MomentDetailView>(MomentDetailActions{}, nullptr, nullptr);
    view->resize(size);
    view->present({std::move(match), unavailable, nullptr});
    return view;
}

const ViewGalleryEntry kDetailVideo("moment-watch.detail.video", "Moment detail of a video Moment with tags", QSize(900, 380),
                                    [](ViewFixture&) {
                                        MomentMatch m = moment("/media/Interviews/harbour.mov", 12, 20, {3});
                                        UserTagMatchPresentation tags;
                                        tags.tags = {"Harbour"};
                                        tags.hasTranscript = true;
                                        tags.snippet = "the \u0001harbour\u0002 opens at dawn";
                                        m.tagPresentation = tags;
                                        return detail(std::move(m), false, QSize(900, 380));
                                    });
const ViewGalleryEntry kDetailImage("moment-watch.detail.image", "Moment detail of an image: Image, Open, no time line",
                                    QSize(900, 380), [](ViewFixture&) {
                                        return detail(moment("/media/Stills/pier.jpg", 0, 0, {30}), false, QSize(900, 380));
                                    });
const ViewGalleryEntry kDetailTag("moment-watch.detail.tag",
                                  "A tag Moment of an untranscribed video: its file name is its text, an unavailable source",
                                  QSize(900, 380), [](ViewFixture&) {
                                      MomentMatch m = moment("/media/Clips/walk.mov", 0, 42, {40});
                                      UserTagMatchPresentation tags;
                                      tags.tags = {"Walks", "Evening"};
                                      // Without a transcript there are no words to quote, so the
                                      // snippet is left at its default, unlike in kDetailVideo.
                                      tags.hasTranscript = false;
                                      m.tagPresentation = tags;
                                      return detail(std::move(m), true, QSize(900, 380));
                                  });
// Keeps the height of the other detail entries and narrows the width from 900 to 660, which is
// what brings out the stacked buttons.
const ViewGalleryEntry kDetailNarrow("moment-watch.detail.narrow", "Moment detail with a narrow column: the buttons stacked",
                                     QSize(660, 380), [](ViewFixture&) {
                                         return detail(moment("/media/Interviews/harbour.mov", 65, 72.5, {2}), false,
                                                       QSize(660, 380));
                                     });

}  // namespace watch_results_views
}  // namespace tovrin::dev

namespace tovrin::dev {
namespace watch_results_bar_views {

using namespace tovrin::test::results;

// Like pane(), but with a selection in place before adjust runs, so an entry can still replace it.
// The inputs are moved into present(); an after callback that needs them again must have kept its
// own copy, as kResult does.
std::unique_ptr<QWidget> barPane(QSize size, std::function<void(MomentWatchResultsInputs&)> adjust,
                                 std::function<void(MomentWatchResultsPane&)> after = {}) {
    MomentWatchResultsInputs in = resultsInputs(liveState(mixedMoments(), MomentWatchFreshness::current(),
                                                          MomentWatchCoverage::available(),
                                                          MomentWatchExactSummary{9, 8, 4}));
    const auto& m = in.state->matches;
    // Three Moments, not all adjacent. The "2 of 3" text in kExporting and the output count of 3
    // in kResult are written by hand to agree with this number, so change them together.
    in.selected = {m[0].id(), m[1].id(), m[4].id()};
    in.focused = m[1].id();
    adjust(in);
    auto view = std::make_unique<MomentWatchResultsPane>(MomentWatchResultsActions{});
    view->resize(size);
    view->present(std::move(in));
    if (after) after(*view);
    return view;
}

// The do-nothing lambda is needed because barPane() calls adjust without testing it; passing {}
// would throw.
const ViewGalleryEntry kFull("moment-watch.selection-bar", "Three Moments selected, the full button row",
                             QSize(900, 420), [](ViewFixture&) { return barPane(QSize(900, 420), [](auto&) {}); });
// Differs from kFull in width alone, 520 against 900.
const ViewGalleryEntry kCompact("moment-watch.selection-bar.compact", "The same selection in a narrow view",
                                QSize(520, 420), [](ViewFixture&) { return barPane(QSize(520, 420), [](auto&) {}); });
const ViewGalleryEntry kExporting("moment-watch.selection-bar.exporting", "An export running: progress and Cancel",
                                  QSize(900, 420), [](ViewFixture&) {
                                      return barPane(QSize(900, 420), [](MomentWatchResultsInputs& in) {
                                          in.isExporting = true;
                                          in.progressText = "Exporting 2 of 3 Moments…";
                                      });
                                  });
const ViewGalleryEntry kResult("moment-watch.selection-bar.result", "After an export from the bar: saved files and the note",
                               QSize(900, 420), [](ViewFixture&) {
                                   // Carries the inputs from the first callback to the second.
                                   // adjust copies them before barPane() moves the originals away,
                                   // and after presents that copy. Both lambdas hold the pointer
                                   // by value, so they share one object that lives as long as
                                   // either needs it.
                                   auto kept = std::make_shared<MomentWatchResultsInputs>();
                                   return barPane(
                                       QSize(900, 420),
                                       [kept](MomentWatchResultsInputs& in) {
                                           in.lastOutputCount = 3;
                                           in.lastNote = "Saved to Videos/Tovrin Exports.";
                                           *kept = in;
                                       },
                                       [kept](MomentWatchResultsPane& pane) {
                                           // Export from the bar, then show the service's outcome.
                                           if (auto* button = findByIdentifier(&pane, QStringLiteral("moment-watch.export-selected")))
                                               static_cast<QAbstractButton*>(button)->click();
                                           // Presents the same result again, now after the click.
                                           // The pane has default actions, so this entry supplies
                                           // no export handler and the outcome comes entirely from
                                           // the kept inputs. The identifier must belong to a
                                           // button, since the cast is unchecked; a button that is
                                           // not found skips only the click, and a disabled one
                                           // ignores it.
                                           pane.present(*kept);
                                       });
                               });
const ViewGalleryEntry kOptions("moment-watch.export-options", "The export options popover, embedded", QSize(340, 330),
                                [](ViewFixture&) {
                                    ClipExportOptions options;
                                    // The one option set explicitly; the others show their
                                    // ClipExportOptions defaults, so changing a default also
                                    // changes this view.
                                    options.writesSidecar = true;
                                    return std::make_unique<MomentExportOptionsPopover>(options, nullptr);
                                });

}  // namespace watch_results_bar_views
}  // namespace tovrin::dev
