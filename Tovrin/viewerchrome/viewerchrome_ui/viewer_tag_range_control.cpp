/*
 * Turns the viewer's inputs and the tags model into the ranges and pending start drawn by one
 * lane. Changes that affect the drawing end in refresh(), which derives the content again, hands
 * it to the lane and fits the strip's height to it. Menus are built on demand from the ranges the
 * lane holds. A menu's edit opens a single popup through setEditingMoment(); its save goes to the
 * actions, and error text comes back through the user tag controller's change signal.
 */
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_tag_range_control.h"

#include "Tovrin/appstate/tags/tags_model.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"
#include "Tovrin/tags/tags_ui/tag_range_lane.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/viewerchrome/range_lanes.h"

#include <QVBoxLayout>

namespace tovrin {

ViewerTagRangeControl::ViewerTagRangeControl(TagsModel& tags, UserTagController& userTags, QWidget* parent,
                                             std::unique_ptr<ViewerTagRangeActions> actions)
    : QWidget(parent),
      m_tags(tags),
      m_userTags(userTags),
      m_actions(actions ? std::move(actions) : std::make_unique<AppStateViewerTagRangeActions>(tags, userTags)),
      m_lane(new TagRangeLane(this)) {
    setAutomationIdentifier(this, kViewerTagRangesID);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_lane);
    m_lane->setMenuBuilder([this](std::size_t index) { return menuContent(index); });

    connect(&m_tags, &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == TagsProperty::viewerTagRanges || id == TagsProperty::viewerTagRangesURL ||
            id == TagsProperty::pendingTagRangeStart)
            refresh();
    });
    // A changed error message only updates the popup if one is open; the lane does not depend on
    // it.
    connect(&m_userTags, &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == UserTagController::errorMessageKey) refreshEditorError();
    });
    refresh();
}

ViewerTagRangeControl::~ViewerTagRangeControl() {
    // The popup is a window of its own; it goes with the strip.
    if (m_editor) {
        // Both callbacks capture this strip, so they are cut before the popup goes. The QPointer
        // is already null if the popup has deleted itself.
        m_editor->onDone = nullptr;
        m_editor->onSave = nullptr;
        delete m_editor.data();
    }
}

void ViewerTagRangeControl::setMediaURL(const std::optional<std::filesystem::path>& url) {
    if (url == m_inputs.mediaURL) return;
    m_inputs.mediaURL = url;
    refresh();
}

// Stored without a refresh, because the playhead changes nothing in the lane. menuContent() passes
// it on when a menu is built, so frequent position updates stay cheap.
void ViewerTagRangeControl::setCurrentTime(double seconds) { m_inputs.currentTime = seconds; }

void ViewerTagRangeControl::setDuration(double seconds) {
    if (seconds == m_inputs.duration) return;
    m_inputs.duration = seconds;
    refresh();
}

void ViewerTagRangeControl::setExplicitRanges(std::optional<std::vector<ViewerTagRange>> ranges) {
    m_inputs.explicitRanges = std::move(ranges);
    refresh();
}

void ViewerTagRangeControl::setOnSeek(std::function<void(double seconds)> onSeek) {
    m_onSeek = std::move(onSeek);
    // The lane gets a copy and the member is kept for menuContent(), so lane and menu seek through
    // the same function.
    m_lane->setOnSeek(m_onSeek);
}

std::vector<ViewerTagRange> ViewerTagRangeControl::shownRanges() const {
    std::vector<ViewerTagRange> ranges = viewerTagRangesShown(m_tags, m_inputs);
    // The test takes the unfiltered count and pending start, as in shownPendingStart(), so ranges
    // and pending start are hidden together.
    if (!showsViewerTagRangeLane(m_inputs.duration, ranges.size(), viewerPendingTagRangeStart(m_tags, m_inputs)))
        return {};
    return ranges;
}

std::optional<double> ViewerTagRangeControl::shownPendingStart() const {
    const std::optional<double> pending = viewerPendingTagRangeStart(m_tags, m_inputs);
    const std::size_t count = viewerTagRangesShown(m_tags, m_inputs).size();
    return showsViewerTagRangeLane(m_inputs.duration, count, pending) ? pending : std::nullopt;
}

TaggedMomentMenuContent ViewerTagRangeControl::menuContent(std::size_t rangeIndex) {
    const std::vector<ViewerTagRange>& ranges = m_lane->ranges();
    // The index counts the ranges the lane holds, not the model's current list; one past the end
    // gives an empty menu.
    if (rangeIndex >= ranges.size()) return {};
    return viewerTagRangeMenuContent(ranges[rangeIndex], m_inputs, *m_actions, m_onSeek,
                                     [this](const MomentEditRequest& request) { setEditingMoment(request); });
}

void ViewerTagRangeControl::refresh() {
    const std::vector<ViewerTagRange> ranges = shownRanges();
    const std::optional<double> pending = shownPendingStart();
    const bool shown = showsViewerTagRangeLane(m_inputs.duration, ranges.size(), pending);
    // Must run before the height is read below, since the new content decides the lane's rows.
    m_lane->setContent(ranges, pending, m_inputs.duration);
    // The lane assigned the rows once; its height follows them.
    setFixedHeight(shown ? m_lane->height() : 0);
    m_lane->setVisible(shown);
    updateGeometry();
}

void ViewerTagRangeControl::setEditingMoment(std::optional<MomentEditRequest> request) {
    m_editingMoment = std::move(request);
    if (m_editor) {
        // m_editingMoment already holds the new request. Left in place, the old onDone would still
        // find its own editor in m_editor and could clear that request.
        m_editor->onDone = nullptr;
        m_editor->close();  // deletes it
        m_editor = nullptr;
    }
    if (!m_editingMoment) return;
    auto* editor = new MomentRangeEditorPopover(m_lane);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    editor->setRequest(m_editingMoment->title(), m_editingMoment->duration, m_editingMoment->range);
    editor->setErrorMessage(m_userTags.errorMessage());
    // The request is copied into the callback, so a save applies to the Moment the popup was
    // opened for, whatever m_editingMoment holds by then.
    editor->onSave = [this, request = *m_editingMoment](const MomentInterval& range,
                                                        MomentRangeEditorPopover::Answer answer) {
        m_actions->saveRange(request, range, std::move(answer));
    };
    // Done, Escape or a click outside: the editor is gone.
    editor->onDone = [this, editor] {
        // Only the current editor may clear the state; a late call from a replaced one is ignored.
        if (m_editor != editor) return;
        m_editor = nullptr;
        m_editingMoment.reset();
    };
    editor->showAnchored(m_lane->rect());
}

void ViewerTagRangeControl::refreshEditorError() {
    if (m_editor) m_editor->setErrorMessage(m_userTags.errorMessage());
}

// refresh() fixes the height, so maximumHeight() is the strip's present height, 0 while hidden.
QSize ViewerTagRangeControl::sizeHint() const { return {m_lane->sizeHint().width(), maximumHeight()}; }

}  // namespace tovrin
