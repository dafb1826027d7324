/*
 * Shows and edits the draft held by a MomentWatchBuilderModel in three widgets: folder choice,
 * boundary seconds and a preview. User actions in the first two go into the model, either through
 * setScope or by copying the draft, changing one member and setting it back; the preview only
 * reads. Data comes back through each section's refresh(), which the handlers here don't call
 * themselves. The boundary rows report unreadable fields to the MomentWatchBuilderFlow, and both
 * the boundary and the preview section read that list when they refresh. The folder and preview
 * sections also write their visible state as text into a Probe.
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sections.h"
#include "TovrinInteractionTypes/count_phrase.h"

#include "Tovrin/uikit/qt_text.h"

#include "Tovrin/design/design.h"
#include "Tovrin/momentwatch/builder/moment_watch_preview_texts.h"
#include "Tovrin/momentwatch/builder/moment_watch_seconds.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_pieces.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_seconds_field.h"
#include "Tovrin/search/search_text_normalizer.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/switch_toggle.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace tovrin {

namespace {

namespace ID = InteractionID::MomentWatch;


QVBoxLayout* stackOf(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Taking item 0 shifts the rest down, so the loop ends when takeAt returns null. A layout doesn't
// own its widgets: deleting the item alone would leave the old row on screen as a child of the
// parent. An item without a widget gives null, which delete accepts.
void clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// The last component of the path read as a file path ("/m/talks/" names talks).
QString folderName(const std::string& path) {
    std::filesystem::path read(path);
    // A trailing slash leaves the filename empty, so the parent is read instead. For "/" the
    // parent is "/" again and the name stays empty, so the whole path is shown.
    if (!read.has_filename()) read = read.parent_path();
    const std::string name = read.filename().string();
    return toQString(name.empty() ? path : name);
}

// A folder row answers a click anywhere on it, as its check box's label does.
class ScopeRowWidget final : public QWidget {
public:
    explicit ScopeRowWidget(QCheckBox* box) : m_box(box) {}

protected:
    // A release counts only if it is the left button and still inside the row, so dragging off
    // before letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_box->isEnabled())
            m_box->click();
        QWidget::mouseReleaseEvent(event);
    }

private:
    QCheckBox* m_box;
};

}  // namespace

// Tests the whole path, not just the folder name shown, so typing a parent folder keeps the
// folders below it: "talks" passes "/m/talks/2020". Both sides go through the same folding, or
// differences it evens out would prevent a match. An empty filter passes everything.
bool momentWatchScopeMatchesFilter(const std::string& path, const std::string& filter) {
    if (filter.empty()) return true;
    return SearchTextNormalizer::folded(path).find(SearchTextNormalizer::folded(filter)) != std::string::npos;
}

// ---- Look in ----------------------------------------------------------------

MomentWatchScopeSection::MomentWatchScopeSection(MomentWatchBuilderModel& model,
                                                 std::function<PathSet()> enabledDirectories,
                                                 std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), m_model(model), m_enabledDirectories(std::move(enabledDirectories)),
      m_requestSettings(std::move(openSettings)) {
    QVBoxLayout* stack = stackOf(this, 9);

    m_followsTags = new SwitchToggle(QStringLiteral("Include every folder where these tags are used"));
    setAutomationIdentifier(m_followsTags, ID::builderFollowsTags);
    // Listens to clicked, not toggled: refresh() calls setChecked(), which emits toggled but not
    // clicked, so showing the draft never writes it back to the model.
    connect(m_followsTags, &QAbstractButton::clicked, this, [this](bool on) {
        MomentWatchBuilderDraft draft = m_model.draft();
        draft.followsTags = on;
        m_model.setDraft(std::move(draft));
    });
    stack->addWidget(m_followsTags, 0, Qt::AlignLeft);

    m_count = builderText(QString(), TovrinTypographyRole::metadata);
    setAutomationIdentifier(m_count, ID::builderScopeCount);
    stack->addWidget(m_count);

    m_filter = new QLineEdit;
    m_filter->setPlaceholderText(QStringLiteral("Filter folders"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(QStringLiteral("Filter Moment Watch folders"));
    setAutomationIdentifier(m_filter, ID::builderScopeFilter);
    tovrinFont(m_filter, TovrinTypographyRole::body);
    // Filtering touches only row visibility and the probe, never the draft, so a selected folder
    // that is filtered out stays selected. The text is kept in m_filterText because refresh()
    // applies it again to rows it may just have rebuilt.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& typed) {
        m_filterText = typed;
        applyFilter();
    });
    stack->addWidget(m_filter);

    auto* eligible = new QWidget;
    m_eligibleRows = stackOf(eligible, 9);
    stack->addWidget(eligible);

    m_noTranscription = new QWidget;
    QVBoxLayout* noTranscription = stackOf(m_noTranscription, 9);
    noTranscription->addWidget(builderText(
        QStringLiteral("Tags work in any folder. Transcript terms need Transcription, which is off for every folder."),
        TovrinTypographyRole::metadata, TovrinColorRole::secondaryText));
    m_openSettings = new QPushButton(QStringLiteral("Open Intelligence Settings"));
    // Inside a QDialog a push button is auto-default, and Enter in the filter field could then
    // press it and open the settings.
    m_openSettings->setAutoDefault(false);
    connect(m_openSettings, &QPushButton::clicked, this, [this] {
        if (m_requestSettings) m_requestSettings();
    });
    noTranscription->addWidget(m_openSettings, 0, Qt::AlignLeft);
    stack->addWidget(m_noTranscription);

    m_unavailableGroup = new QWidget;
    QVBoxLayout* group = stackOf(m_unavailableGroup, 9);
    group->addWidget(builderText(QStringLiteral("Unavailable saved scopes"), TovrinTypographyRole::sectionHeading));
    auto* unavailable = new QWidget;
    m_unavailableRows = stackOf(unavailable, 9);
    group->addWidget(unavailable);
    group->addWidget(builderText(QStringLiteral("These scopes are retained only because they were previously saved. "
                                                "Re-enable Transcription in Intelligence Settings or remove them here."),
                                 TovrinTypographyRole::metadata, TovrinColorRole::secondaryText));
    stack->addWidget(m_unavailableGroup);

    m_scopeError = builderErrorRow(QString());
    setAutomationIdentifier(m_scopeError, ID::builderScopeError);
    stack->addWidget(m_scopeError);

    m_probe = new Probe(QString::fromUtf8(ID::builderScopes), this);
}

// Builds one row and returns pointers to its parts; the Row itself owns nothing. The caller must
// add row.widget to a layout, which gives it a parent and with it an owner. Copies of a Row, like
// the one stored in the map, stay usable until clearLayout deletes the widget.
MomentWatchScopeSection::Row MomentWatchScopeSection::makeRow(const std::string& path, bool unavailable) {
    Row row;
    row.unavailable = unavailable;
    row.box = new QCheckBox;
    auto* widget = new ScopeRowWidget(row.box);
    row.widget = widget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(row.box, 0, Qt::AlignTop);
    row.box->setAccessibleName(folderName(path));
    // The path is captured by value, since the handler runs long after this call and the reference
    // would then be stale.
    connect(row.box, &QCheckBox::clicked, this, [this, path](bool on) { m_model.setScope(path, on); });

    auto* label = new QWidget;
    QVBoxLayout* labelStack = stackOf(label, 1);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    row.name = builderText(folderName(path), TovrinTypographyRole::body);
    row.name->setWordWrap(false);
    top->addWidget(row.name, 0, Qt::AlignVCenter);
    if (unavailable) {
        auto* badge = new TovrinStatusLabel(symbolIcon("exclamationmark.triangle", QColor()), QStringLiteral("Unavailable"),
                                            TovrinStatusLabelStyle{TovrinColorRole::warning, TovrinColorRole::primaryText});
        tovrinFont(badge->titleLabel(), TovrinTypographyRole::metadata);
        row.badge = badge;
    } else {
        // Made for each eligible row whether or not its folder can be reached; refresh() shows or
        // hides it, so a folder going offline needs no rebuild. The "Unavailable" badge above
        // stays on for the life of its row.
        QLabel* offline = builderText(QStringLiteral("Offline"), TovrinTypographyRole::body, TovrinColorRole::secondaryText);
        offline->setWordWrap(false);
        row.badge = offline;
    }
    top->addWidget(row.badge, 0, Qt::AlignVCenter);
    top->addStretch(1);
    labelStack->addLayout(top);
    row.path = new ElidingLabel(toQString(path));
    row.path->setElideMode(Qt::ElideMiddle);
    // The label cuts long paths in the middle, so the tooltip is where the full path can be read.
    row.path->setToolTip(toQString(path));
    tovrinFont(row.path, TovrinTypographyRole::metadata);
    tovrinForeground(row.path, TovrinColorRole::secondaryText);
    labelStack->addWidget(row.path);
    line->addWidget(label, 1);
    return row;
}

// Replaces all rows of both lists. The maps must be emptied along with the layouts: emplace keeps
// an existing key, so a path present before and after would go on pointing at its deleted widgets.
// Everything read from a Row earlier, including a pointer from row(), is invalid after this.
void MomentWatchScopeSection::rebuildRows(const PathSet& eligible, const std::vector<std::string>& unavailable) {
    clearLayout(m_eligibleRows);
    clearLayout(m_unavailableRows);
    m_eligible.clear();
    m_unavailable.clear();
    for (const std::string& path : eligible) {
        Row made = makeRow(path, false);
        m_eligibleRows->addWidget(made.widget);
        m_eligible.emplace(path, made);
    }
    for (const std::string& path : unavailable) {
        Row made = makeRow(path, true);
        m_unavailableRows->addWidget(made.widget);
        m_unavailable.emplace(path, made);
    }
    // Remembers what the rows were built from. refresh() compares against these copies; without
    // them it would rebuild each time and throw away keyboard focus on a check box.
    m_listedEligible = eligible;
    m_listedUnavailable = unavailable;
    // Rows made after the sheet went to the end of its Tab order: put them
    // back in their place, each list before what follows it.
    QWidget* previous = m_filter;
    // Each call puts the second widget right after the first, so previous has to move along. With
    // eligible a and b and unavailable c the order becomes filter, a, b, settings button, c.
    for (const auto& [path, row] : m_eligible) {
        setTabOrder(previous, row.box);
        previous = row.box;
    }
    setTabOrder(previous, m_openSettings);
    previous = m_openSettings;
    // Walks the vector and not the map, because the rows were added to the layout in the vector's
    // order and the map sorts by path.
    for (const std::string& path : unavailable) {
        QCheckBox* box = m_unavailable.at(path).box;
        setTabOrder(previous, box);
        previous = box;
    }
}

// Brings the widgets in line with the model. The order matters: rows are rebuilt first, because
// ticks and badges are set on the rows that exist afterwards, and applyFilter() comes last,
// because the probe text it writes reads those ticks, badges and notices.
void MomentWatchScopeSection::refresh() {
    const MomentWatchBuilderDraft& draft = m_model.draft();
    const PathSet& eligible = m_model.enabledDirectoryPaths();
    const std::vector<std::string> unavailable = m_model.unavailableSavedScopePaths();
    // Rows are rebuilt only when one of the two lists changed. A change of selection or
    // reachability just updates the existing boxes and badges below.
    if (eligible != m_listedEligible || unavailable != m_listedUnavailable) rebuildRows(eligible, unavailable);

    const bool offersFollowsTags = draft.canFollowTags();
    m_followsTags->setVisible(offersFollowsTags);
    if (m_followsTags->isChecked() != draft.followsTags) m_followsTags->setChecked(draft.followsTags);
    m_count->setText(QString::fromStdString(
        countPhrase(std::int64_t(draft.selectedScopePaths.size()), "folder", "folders") + " selected"));
    // Counted unfiltered, so the field stays while the user types.
    m_filter->setVisible(eligible.size() + unavailable.size() >= static_cast<std::size_t>(kFilterThreshold));

    const PathSet& unreachable = m_model.unreachableEnabledPaths();
    // Shared by both maps: a box is ticked exactly when its path is in the draft's selection, so
    // rows made unticked by a rebuild get their state here.
    const auto tick = [&](std::map<std::string, Row>& rows) {
        for (auto& [path, row] : rows) {
            const bool selected = draft.selectedScopePaths.contains(path);
            if (row.box->isChecked() != selected) row.box->setChecked(selected);
        }
    };
    tick(m_eligible);
    tick(m_unavailable);
    // Only eligible rows are visited, as the badge of an unavailable row is not an offline mark
    // and must stay visible.
    for (auto& [path, row] : m_eligible) row.badge->setVisible(unreachable.contains(path));

    // This set comes from the callback, not from the model's eligible paths. Without a callback it
    // counts as empty, and the notice about Transcription is shown.
    const PathSet enabled = m_enabledDirectories ? m_enabledDirectories() : PathSet{};
    m_noTranscription->setVisible(enabled.empty());
    m_unavailableGroup->setVisible(!unavailable.empty());
    const std::optional<std::string> error = draft.scopeError(eligible);
    m_scopeError->setVisible(error.has_value());
    // The text is set only when there is an error; otherwise the old message stays in the row,
    // which is hidden by then.
    if (error) setBuilderErrorMessage(m_scopeError, toQString(*error));
    applyFilter();
}

// Hides the rows that don't match and describes the rest in the probe, joined by semicolons. A
// ticked offline folder and an unticked unavailable one, with the tag switch on offer, give
// "+/m/talks offline;-/m/old unavailable;follows-tags". Rows filtered out leave no entry.
void MomentWatchScopeSection::applyFilter() {
    const std::string filter = m_filterText.toStdString();
    QStringList state;
    for (auto* rows : {&m_eligible, &m_unavailable})
        for (auto& [path, row] : *rows) {
            const bool passes = momentWatchScopeMatchesFilter(path, filter);
            // Must come before the badge is read below: isVisibleTo() also checks the parents in
            // between, so a badge in a row still hidden from the last filter would count as
            // hidden.
            row.widget->setVisible(passes);
            if (!passes) continue;
            QString entry = (row.box->isChecked() ? QStringLiteral("+") : QStringLiteral("-")) + toQString(path);
            if (row.unavailable)
                entry += QStringLiteral(" unavailable");
            else if (row.badge->isVisibleTo(this))
                entry += QStringLiteral(" offline");
            state << entry;
        }
    if (m_followsTags->isVisibleTo(this)) state << QStringLiteral("follows-tags");
    if (m_noTranscription->isVisibleTo(this)) state << QStringLiteral("no-transcription");
    m_probe->setText(state.join(QLatin1Char(';')));
}

// The flag picks the list to search; a path that is not in that list gives null. The pointer holds
// only until the next rebuildRows().
const MomentWatchScopeSection::Row* MomentWatchScopeSection::row(const std::string& path, bool unavailable) const {
    const auto& rows = unavailable ? m_unavailable : m_eligible;
    const auto found = rows.find(path);
    return found == rows.end() ? nullptr : &found->second;
}

// Lists eligible paths first, then unavailable ones, each sorted by path as the maps are.
// isVisibleTo(this) asks whether a row would show if the section did, so the answer is also right
// while the section itself is hidden.
std::vector<std::string> MomentWatchScopeSection::shownPaths() const {
    std::vector<std::string> shown;
    for (const auto* rows : {&m_eligible, &m_unavailable})
        for (const auto& [path, row] : *rows)
            if (row.widget->isVisibleTo(this)) shown.push_back(path);
    return shown;
}

// ---- Moment Boundaries --------------------------------------------------------

MomentWatchBoundariesSection::MomentWatchBoundariesSection(MomentWatchBuilderModel& model, MomentWatchBuilderFlow& flow,
                                                           QWidget* parent)
    : QWidget(parent), m_model(model), m_flow(flow) {
    QVBoxLayout* stack = stackOf(this, 9);
    // Ties each title to the draft member it edits, so one makeRow and one loop in refresh() serve
    // all three. The title is more than a caption: it is the key in m_rows, the name under which
    // the flow records an invalid field, and what refresh() looks for in section.rows.
    m_members = {{kMomentWatchContextBeforeLabel, &MomentWatchBuilderDraft::contextBeforeSeconds},
                 {kMomentWatchContextAfterLabel, &MomentWatchBuilderDraft::contextAfterSeconds},
                 {kMomentWatchMergeGapLabel, &MomentWatchBuilderDraft::mergeGapSeconds}};
    for (const auto& [title, member] : m_members) {
        Row made = makeRow(title.c_str(), member);
        stack->addWidget(made.widget);
        m_rows.emplace(title, made);
    }
    m_invalidFields = builderErrorRow(QString());
    setAutomationIdentifier(m_invalidFields, ID::builderBoundariesInvalid);
    stack->addWidget(m_invalidFields);
    m_policyError = builderErrorRow(QString());
    stack->addWidget(m_policyError);
    m_explanation = builderText(QString(), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    stack->addWidget(m_explanation);
}

// Typed values and the stepper both end in write() with the same member pointer, so the draft is
// the one place where the value lives. Whether the typed text is valid goes separately to the
// flow, under the row's title.
MomentWatchBoundariesSection::Row MomentWatchBoundariesSection::makeRow(const char* title, Member member) {
    Row row;
    row.widget = new QWidget;
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    const QString shownTitle = QString::fromUtf8(title);
    line->addWidget(builderText(shownTitle, TovrinTypographyRole::body), 0, Qt::AlignVCenter);
    line->addStretch(1);
    row.field = new MomentWatchSecondsField(shownTitle);
    connect(row.field, &MomentWatchSecondsField::valueEdited, this, [this, member](double seconds) { write(member, seconds); });
    // The lambda keeps its own std::string, so it doesn't depend on how long the characters behind
    // title live.
    connect(row.field, &MomentWatchSecondsField::validityChanged, this,
            [this, title = std::string(title)](bool valid) { m_flow.setPolicyFieldValidity(title, valid); });
    line->addWidget(row.field, 0, Qt::AlignVCenter);
    QLabel* unit = builderText(QStringLiteral("sec"), TovrinTypographyRole::body, TovrinColorRole::secondaryText);
    unit->setWordWrap(false);
    line->addWidget(unit, 0, Qt::AlignVCenter);

    // The stepper: two small auto-repeating buttons on the same bound value.
    row.stepper = new QWidget;
    row.stepper->setAccessibleName(QStringLiteral("Adjust ") + shownTitle);
    row.stepper->setAccessibleDescription(QStringLiteral("Increments by half a second."));
    auto* buttons = new QVBoxLayout(row.stepper);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // Makes one arrow button; direction is 1 or -1 and is multiplied by the step. The click
    // handler captures member and direction by value, because this helper's locals are gone when
    // it runs.
    const auto stepButton = [&](Qt::ArrowType arrow, double direction, const QString& spoken) {
        auto* button = new QToolButton;
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setAutoRaise(true);
        // The field takes typed values; Tab goes from field to field.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(18, 12);
        button->setAccessibleName(spoken + QStringLiteral(" ") + shownTitle);
        button->setAccessibleDescription(QStringLiteral("Increments by half a second."));
        connect(button, &QToolButton::clicked, this, [this, member, direction] {
            // Starts from the draft's value at each click and not from one captured earlier, so a
            // held button, which clicks repeatedly, keeps adding up.
            const double now = m_model.draft().*member;
            // Keeps the result between 0 and the maximum: with a step of half a second, 0.2
            // stepped down would be -0.3 and becomes 0.
            write(member, std::clamp(now + direction * kStep, 0.0, kMomentWatchMaximumSeconds));
        });
        buttons->addWidget(button);
        return button;
    };
    row.up = stepButton(Qt::UpArrow, 1, QStringLiteral("Increase"));
    row.down = stepButton(Qt::DownArrow, -1, QStringLiteral("Decrease"));
    line->addWidget(row.stepper, 0, Qt::AlignVCenter);
    return row;
}

// Changes one member of the draft through a copy. An equal value returns early, so an edit that
// changes nothing, such as a step already held at the limit, doesn't set a new draft.
void MomentWatchBoundariesSection::write(Member member, double seconds) {
    if (m_model.draft().*member == seconds) return;
    MomentWatchBuilderDraft draft = m_model.draft();
    draft.*member = seconds;
    m_model.setDraft(std::move(draft));
}

// Lets MomentWatchBoundarySection decide from the draft and the invalid fields which rows and
// messages appear, then applies that to widgets made once in the constructor.
void MomentWatchBoundariesSection::refresh() {
    const MomentWatchBuilderDraft& draft = m_model.draft();
    const MomentWatchBoundarySection section = MomentWatchBoundarySection::of(draft, m_flow.invalidPolicyFields());
    for (const auto& [title, member] : m_members) {
        Row& row = m_rows.at(title);
        const bool shown = std::find(section.rows.begin(), section.rows.end(), title) != section.rows.end();
        // True only in the refresh in which the row disappears; a row that is already hidden is
        // not reset again.
        if (!shown && row.widget->isVisibleTo(this)) {
            // A row that goes takes its typed text with it: what it shows
            // again is the bound value, and it no longer holds up saving.
            row.field->resetToValue();
        }
        row.widget->setVisible(shown);
        row.field->setValue(draft.*member);
        // Each arrow is disabled at its own end of the range: at 0 only Increase works, at the
        // maximum only Decrease.
        row.up->setEnabled(draft.*member < kMomentWatchMaximumSeconds);
        row.down->setEnabled(draft.*member > 0);
    }
    m_invalidFields->setVisible(section.invalidFieldsMessage.has_value());
    if (section.invalidFieldsMessage) setBuilderErrorMessage(m_invalidFields, toQString(*section.invalidFieldsMessage));
    m_policyError->setVisible(section.policyErrorMessage.has_value());
    if (section.policyErrorMessage) setBuilderErrorMessage(m_policyError, toQString(*section.policyErrorMessage));
    m_explanation->setText(toQString(section.explanation));
}

// Gives null for a title that has no row. Rows are made in the constructor and only shown or
// hidden later, so a hidden row is still found.
const MomentWatchBoundariesSection::Row* MomentWatchBoundariesSection::row(const std::string& title) const {
    const auto found = m_rows.find(title);
    return found == m_rows.end() ? nullptr : &found->second;
}

// ---- Live Preview ---------------------------------------------------------------

MomentWatchPreviewSection::MomentWatchPreviewSection(MomentWatchBuilderModel& model, MomentWatchBuilderFlow& flow,
                                                     QWidget* parent)
    : QWidget(parent), m_model(model), m_flow(flow) {
    QVBoxLayout* stack = stackOf(this, 9);
    m_message = builderText(QString(), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    setAutomationIdentifier(m_message, ID::builderPreviewMessage);
    stack->addWidget(m_message);
    m_failure = builderErrorRow(QString());
    stack->addWidget(m_failure);
    m_loading = new QWidget;
    auto* loading = new QHBoxLayout(m_loading);
    loading->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ActivitySpinner(nullptr, 12);
    loading->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_loadingText = builderText(QString(), TovrinTypographyRole::body);
    loading->addWidget(m_loadingText, 1, Qt::AlignVCenter);
    stack->addWidget(m_loading);
    m_noMatch = builderText(QString(), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    stack->addWidget(m_noMatch);
    m_count = builderText(QString(), TovrinTypographyRole::body);
    setAutomationIdentifier(m_count, ID::builderPreviewCount);
    stack->addWidget(m_count);
    m_coverage = builderText(QString(), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    stack->addWidget(m_coverage);
    // All sample widgets are made up front, empty; refresh() fills and shows as many as the
    // preview has and hides the rest, so no widget is created or deleted while previews change.
    for (std::size_t i = 0; i < MomentWatchLivePreview::kSampleCount; ++i) {
        Sample sample;
        sample.widget = new QWidget;
        QVBoxLayout* lines = stackOf(sample.widget, 2);
        sample.title = builderText(QString(), TovrinTypographyRole::metadata);
        sample.title->setWordWrap(false);
        lines->addWidget(sample.title);
        // Summaries come from transcripts: plain text only, selectable to copy.
        sample.evidence = new ElidingLabel(QString());
        sample.evidence->setTextFormat(Qt::PlainText);
        sample.evidence->setLineLimit(3);
        // The label reserves its line spacing per line but draws each line a
        // pixel taller at this size: room below for the last line's descent.
        sample.evidence->setContentsMargins(0, 0, 0, 3);
        sample.evidence->setElideMode(Qt::ElideRight);
        sample.evidence->setTextInteractionFlags(Qt::TextSelectableByMouse);
        tovrinFont(sample.evidence, TovrinTypographyRole::metadata);
        lines->addWidget(sample.evidence);
        stack->addWidget(sample.widget);
        m_samples.push_back(sample);
    }
    m_probe = new Probe(QString::fromUtf8(ID::builderPreview), this);
}

// Turns the model's preview state into a MomentWatchLivePreview and shows the group of widgets
// that belongs to its kind. Message, failure, loading and result exclude one another, so at most
// one group is visible. An invalid boundary field is passed in too, which lets it influence the
// kind.
void MomentWatchPreviewSection::refresh() {
    using Kind = MomentWatchLivePreview::Kind;
    const MomentWatchLivePreview preview =
        MomentWatchLivePreview::of(m_model.previewState(), !m_flow.invalidPolicyFields().empty(), locale());
    const bool result = preview.kind == Kind::result;
    const bool plainMessage = preview.kind == Kind::correction || preview.kind == Kind::unavailable ||
                              preview.kind == Kind::waiting;
    m_message->setVisible(plainMessage);
    if (plainMessage) m_message->setText(toQString(preview.message));
    m_failure->setVisible(preview.kind == Kind::failed);
    if (preview.kind == Kind::failed) setBuilderErrorMessage(m_failure, toQString(preview.message));
    m_loading->setVisible(preview.kind == Kind::loading);
    // Set on each refresh, so the spinner also stops when loading gives way to another kind and
    // doesn't keep running while hidden.
    m_spinner->setSpinning(preview.kind == Kind::loading);
    if (preview.kind == Kind::loading) m_loadingText->setText(toQString(preview.message));
    // A result may come without this line, and the line alone is not enough: both the kind and the
    // text must be there. The coverage line below follows the same rule.
    m_noMatch->setVisible(result && preview.noMatchLine);
    if (preview.noMatchLine) m_noMatch->setText(toQString(*preview.noMatchLine));
    m_count->setVisible(result);
    m_count->setText(toQString(preview.countLine));
    m_coverage->setVisible(result && preview.coverageLine);
    if (preview.coverageLine) m_coverage->setText(toQString(*preview.coverageLine));
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        Sample& sample = m_samples[i];
        // With two samples in a result, widgets 0 and 1 are shown and later ones hidden. For every
        // other kind all are hidden, even if the preview carries samples.
        const bool shown = result && i < preview.samples.size();
        sample.widget->setVisible(shown);
        // Also guards the indexing below, as i may be past the end of preview.samples here.
        if (!shown) continue;
        sample.title->setText(toQString(preview.samples[i].title));
        // A sample without evidence shows its title alone; its text is cleared as well, so nothing
        // from an earlier preview remains in the label.
        sample.evidence->setVisible(preview.samples[i].evidence.has_value());
        sample.evidence->setText(toQString(preview.samples[i].evidence.value_or(std::string())));
    }
    m_probe->setText(QString::fromUtf8(momentWatchLivePreviewKindName(preview.kind)));
}

// Counts what refresh() left visible relative to the section, so the number is right even before
// the section is on screen.
int MomentWatchPreviewSection::shownSampleCount() const {
    return static_cast<int>(std::count_if(m_samples.begin(), m_samples.end(),
                                          [this](const Sample& s) { return s.widget->isVisibleTo(this); }));
}

}  // namespace tovrin
