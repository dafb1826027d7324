/*
 * Fills a window with a provenance card and a selection span lane, both fed from values written
 * here, so they can be tried without a real library or export. The card gets a viewers state that
 * belongs to a temporary application state, held by a QObject parented to the window. Opening a
 * source travels from the card to that state, whose signal is then printed on standard error. The
 * lane needs no state: its callback prints the jump directly.
 */
#include "clip_provenance_demo.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/clipexport/clipexport_ui/clipexport_ui.h"
#include "Tovrin/design/design.h"
#include "Tovrin/jobs/jobs.h"
#include "tests/support/app_state_services.h"

#include <QLabel>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <memory>

namespace tovrin {

namespace {

// The state the card opens sources through, over services of a temporary
// folder, destroyed with the window.
class DemoState final : public QObject {
public:
    // The signal carries no request with it, so the slot reads the last one back from the state
    // and prints nothing when there is none.
    explicit DemoState(QObject* parent) : QObject(parent), made(std::make_unique<test::TemporaryAppState>()) {
        state = made->state.get();
        QObject::connect(&state->viewers(), &ViewersState::sourceMediaRequested, this, [this] {
            const auto& request = state->viewers().lastSourceMediaRequest();
            // A request without a time prints as 0.000.
            if (request)
                std::fprintf(stderr, "open %s at %.3f\n", request->path.c_str(), request->seconds.value_or(0));
        });
    }
    // Owns the application state; the raw pointer below only borrows from it and is set once this
    // exists.
    std::unique_ptr<test::TemporaryAppState> made;
    AppStateAreas* state = nullptr;
};

// The last number of each row is the summed length of the rows before it: 92.5 - 75 gives 17.5,
// adding 3640 - 3605 gives 52.5, and adding 431 - 410 gives 73.5. Keep them in step when a span
// changes.
ClipProvenanceData sampleData() {
    ClipProvenanceData data;
    data.mediaURL = "/home/demo/Exports/Budget review.mp4";
    data.origin = {
        {"/home/demo/Talks/Quarterly budget review.mov", "A1", 75, 92.5, 0},
        {"/home/demo/Talks/Keynote.mp4", "B2", 3605, 3640, 17.5},
        {"/home/demo/Talks/Quarterly budget review.mov", "A1", 410, 431, 52.5},
        {"/media/old-disk/Archive/2024/Interviews/the finance team in the long meeting room/Interview.mov", std::nullopt,
         12, 30, 73.5},
    };
    data.context = ClipOriginContext{"webPlayback", 0.5, "budget review"};
    data.exportedAt = std::chrono::system_clock::now();
    // Covers three cases: the first path maps to itself, the second to another folder, and the
    // last row's path has no entry.
    data.resolvedPaths = {{data.origin[0].sourcePath, data.origin[0].sourcePath},
                          {data.origin[1].sourcePath, "/home/demo/Archive/Keynote.mp4"}};
    return data;
}

}  // namespace

void buildClipProvenanceDemo(QWidget* window) {
    window->setObjectName(QStringLiteral("design-demo.window"));
    tovrinBackground(window, TovrinColorRole::window);
    auto* holder = new DemoState(window);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(new ClipProvenanceCard(holder->state->viewers(), sampleData()));

    auto* caption = new QLabel(QStringLiteral("Selected transcript rows on a one-hour file"));
    tovrinFont(caption, TovrinTypographyRole::caption);
    tovrinForeground(caption, TovrinColorRole::secondaryText);
    column->addSpacing(90);  // room for the lane's bubble
    column->addWidget(caption);
    auto* lane = new ClipSelectionSpanLane;
    // In seconds; the last span below ends exactly here, at 3600.
    lane->setDuration(3600);
    lane->setSpans({{{0, 24}, "Good morning and welcome to the quarterly budget review."},
                    {{1500, 1620}, "Revenue grew in every region but one, and that one is the reason for this meeting."},
                    {{3570, 3600}, "Thank you all, and see you next quarter."}});
    lane->setOnJump([](double seconds) { std::fprintf(stderr, "jump %.3f\n", seconds); });
    column->addWidget(lane);
    column->addStretch(1);
}

}  // namespace tovrin
