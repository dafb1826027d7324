/*
 * Shows a window-modal sheet for creating, editing or duplicating a Moment Watch, or a short
 * notice when the watch's definition is unsupported. In the editable form the sheet owns a model,
 * which holds the draft, and a flow, which decides on saving, cancelling and deleting. Controls
 * write to these two, and their property changes come back through the binder to refresh(), which
 * redraws the widgets from the current state. The rest of the application is reached through a
 * struct of callbacks that forPendingRequest() fills from the live models. The widgets refer to
 * the flow and model, so teardown removes the widgets first, both on destruction and when another
 * request takes over the sheet.
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sheet.h"

#include "Tovrin/appstate/locations/destination_model.h"
#include "Tovrin/appstate/momentwatches/moment_watches_model.h"
#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/design/design.h"
#include "Tovrin/momentwatch/builder/moment_watch_rule_status.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_pieces.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sections.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_query_editor.h"
#include "Tovrin/search/moment_watch_query_compiler.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/disclosure_toggle.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The section frame: a semibold title, then the content, spacing 9.
QWidget* section(const char* title, QVBoxLayout** body) {
    // The content layout goes back through body, so the caller adds its controls under the title.
    // The widget has no parent yet and belongs to the caller until it is put into a layout.
    auto* made = new QWidget;
    auto* layout = new QVBoxLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    layout->addWidget(builderText(QString::fromUtf8(title), TovrinTypographyRole::sectionHeading, std::nullopt, QFont::DemiBold));
    *body = layout;
    return made;
}

// The create kind leaves the switch and shares the final return, which also answers for a value
// outside the enum. With no default label, a kind added later can be flagged at build time.
QString titleFor(MomentWatchBuilderMode::Kind kind) {
    switch (kind) {
    case MomentWatchBuilderMode::Kind::edit: return QStringLiteral("Edit Moment Watch");
    case MomentWatchBuilderMode::Kind::duplicate: return QStringLiteral("Duplicate Moment Watch");
    case MomentWatchBuilderMode::Kind::unsupported: return QString::fromUtf8(MomentWatchBuilderSheet::kUnsupportedTitle);
    case MomentWatchBuilderMode::Kind::create: break;
    }
    return QStringLiteral("New Moment Watch");
}

// One chip of the structure tree.
QWidget* chip(const MomentWatchBooleanNode& node) {
    const MomentWatchChipStyle& style = momentWatchChipStyle(node.kind);
    // The style names its colour by raw value. One that matches no role falls back to the
    // secondary text colour, so the chip is still drawn. The same role then colours the symbol,
    // the title and the faint background.
    const TovrinColorRole role = colorRoleFromRawValue(style.colorRole).value_or(TovrinColorRole::secondaryText);
    auto* made = new QWidget;
    auto* layout = new QHBoxLayout(made);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(5);
    layout->addWidget(new TovrinSymbolLabel(style.symbol, role, QSize(12, 12)));
    QLabel* title = builderText(qt(style.titleFor(node)), TovrinTypographyRole::metadata, role,
                         style.semibold ? QFont::DemiBold : QFont::Normal);
    title->setWordWrap(false);  // a long term widens the tree, which scrolls sideways
    layout->addWidget(title);
    tovrinStatusBackground(made, role, style.backgroundOpacity, TovrinShape::capsule());
    made->setAccessibleName(qt(style.titleFor(node)));
    made->setAccessibleDescription(qt(style.accessibilityHint()));
    // A fixed policy holds the chip at its size hint, so a layout neither stretches it nor
    // squeezes its unwrapped title.
    made->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return made;
}

// A node and, indented by 18, its children.
QWidget* nodeView(const MomentWatchBooleanNode& node) {
    // A term ends the recursion and is drawn as a bare chip. Any other kind gets its own chip with
    // its children below, each level adding its indent to the one above: an operator inside an
    // operator starts at 18, and a term inside that at 36.
    if (node.kind == MomentWatchBooleanNode::Kind::term) return chip(node);
    auto* made = new QWidget;
    auto* layout = new QVBoxLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(chip(node), 0, Qt::AlignLeft);
    for (const MomentWatchBooleanNode& child : node.children) {
        auto* indented = new QHBoxLayout;
        indented->setContentsMargins(18, 0, 0, 0);
        indented->addWidget(nodeView(child), 0, Qt::AlignLeft);
        indented->addStretch(1);
        layout->addLayout(indented);
    }
    return made;
}

QWidget* syntaxHelp() {
    auto* made = new QWidget;
    auto* layout = new QVBoxLayout(made);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(6);
    const auto line = [](const char* shown, std::optional<QFont::Weight> weight = std::nullopt) {
        return builderText(QString::fromUtf8(shown), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText, weight);
    };
    layout->addWidget(line("Use AND, OR, NOT, parentheses, and \"exact phrases\". Adjacent terms mean AND."));
    layout->addWidget(line("Examples", QFont::DemiBold));
    QLabel* examples =
        line("contract renewal\ncontract AND NOT draft\n(contract OR agreement) AND \"termination clause\"");
    examples->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(examples);
    layout->addWidget(line("A rule needs a positive term. NOT must be a direct exclusion such as A AND NOT B; pure "
                           "negation, NOT inside OR, and double negation are not supported. Every AND condition must "
                           "match within the same transcript segment."));
    return made;
}

// Builds the box without opening it. Callers connect to finished, call open(), and tell the
// answers apart by button role, so the destructive button must keep DestructiveRole and the other
// one must not have it.
QMessageBox* confirmation(QWidget* over, const char* title, const char* destructive, const char* cancel) {
    auto* box = new QMessageBox(over);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QString::fromUtf8(title));
    box->setText(QString::fromUtf8(title));
    QPushButton* act = box->addButton(QString::fromUtf8(destructive), QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(QString::fromUtf8(cancel), QMessageBox::RejectRole);
    // The harmless button answers both Return and Escape, so a stray key press never discards or
    // deletes anything.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    act->setObjectName(QStringLiteral("destructive"));
    keep->setObjectName(QStringLiteral("cancel"));
    return box;
}

}  // namespace

// ---- Services --------------------------------------------------------------

MomentWatchBuilderServices::PathSet MomentWatchBuilderServices::eligiblePaths() const {
    // Either callback may be unset. A missing one counts as no transcription folders or as an
    // empty current folder, so this can be called on a partly filled struct.
    return momentWatchEligibleFolders(enabledDirectories ? enabledDirectories() : PathSet{},
                                      currentFolder ? currentFolder() : std::filesystem::path());
}

MomentWatchBuilderServices MomentWatchBuilderServices::of(const MomentWatchBuilderModels& models) {
    MomentWatchBuilderServices services;
    // The watches live as long as the rest of the application state: while
    // they do, so do the others.
    const QPointer<MomentWatchesModel> held(&models.watches);
    // The lambdas below capture pointers to the model objects and not the struct that refers to
    // them, so the struct passed in may be a temporary. The pointers are plain ones: each lambda
    // tests held before it uses them.
    TranscriptionCoordinator* transcription = &models.transcription;
    MomentWatchController* controller = &models.watchController;
    DestinationModel* destination = &models.destination;
    WindowModel* window = &models.window;
    services.enabledDirectories = [held, transcription] {
        return held ? transcription->enabledDirectories() : PathSet{};
    };
    services.currentFolder = [held, destination] {
        return held ? std::filesystem::path(destination->currentFolder().string()) : std::filesystem::path();
    };
    services.preview = [held, controller](const MomentWatchDefinition& definition,
                                          MomentWatchBuilderModel::PreviewDone done) -> std::shared_ptr<MomentWatchTask> {
        // A null task means that no preview was started, and done is not called in that case.
        if (!held) return nullptr;
        return controller->preview(definition, std::move(done));
    };
    services.create = [held, controller](const MomentWatchDefinition& definition, MomentWatchBuilderModel::SaveDone done) {
        if (held) controller->create(definition, std::move(done));
    };
    services.update = [held, controller](const MomentWatchDefinition& definition, MomentWatchBuilderModel::SaveDone done) {
        if (held) controller->update(definition, std::move(done));
    };
    services.shownPresentation = [held] {
        return held ? held->momentWatchBuilderPresentation() : std::optional<MomentWatchBuilderPresentation>();
    };
    services.clearPresentation = [held](const Uuid& requestID) {
        // The id is compared first, so a sheet that finishes late does not clear a newer request
        // that has already taken its place.
        if (held && isCurrentBuilderRequest(held->momentWatchBuilderPresentation(), requestID))
            held->setMomentWatchBuilderPresentation(std::nullopt);
    };
    services.openIntelligenceSettings = [held, window] {
        if (!held) return;
        window->setSelectedSettingsPanel(SettingsPanel::transcription);
        // The request follows on the next turn, when the panel is settled;
        // the state may be gone by then.
        QTimer::singleShot(0, [held, window] {
            if (held) window->incrementSettingsPresentationRequest();
        });
    };
    services.deleteWatch = [held](const Uuid& watchID, std::function<void(bool)> done) {
        // With the state gone, the answer is false at once. Otherwise the watches object is the
        // context of the continuation, and its result is handed on to done.
        if (!held) return done(false);
        held->deleteMomentWatch(watchID).then(held.data(), [done = std::move(done)](bool deleted) { done(deleted); });
    };
    return services;
}

// ---- The sheet -------------------------------------------------------------

MomentWatchBuilderSheet* MomentWatchBuilderSheet::forPendingRequest(const MomentWatchBuilderModels& models,
                                                                   QWidget* window) {
    const auto& pending = models.watches.momentWatchBuilderPresentation();
    if (!pending) return nullptr;
    auto* sheet = new MomentWatchBuilderSheet(*pending, MomentWatchBuilderServices::of(models), window);
    // The follower is a child of the sheet and not of m_content. clearContent() leaves it alone,
    // so the sheet goes on following requests after its content has been replaced.
    auto* follower = new QObject(sheet);
    MomentWatchesModel* watches = &models.watches;
    sheet->m_binder.bind(follower,
                         {{models.watches, {MomentWatchesProperty::momentWatchBuilderPresentation}},
                          {models.destination.observable(), {LocationsProperty::currentFolder}}},
                         [sheet, watches] {
                             // A request with the same id leaves the sheet and its draft alone,
                             // and a cleared request changes nothing here. The folder update comes
                             // afterwards, so that it acts on the new content when the request was
                             // swapped.
                             if (const auto& shown = watches->momentWatchBuilderPresentation();
                                 shown && shown->id != sheet->presentation().id)
                                 sheet->setPresentation(*shown);
                             sheet->eligiblePathsChanged();
                         });
    connect(&models.transcription, &TranscriptionCoordinator::enabledDirectoriesChanged, sheet,
            [sheet] { sheet->eligiblePathsChanged(); });
    return sheet;
}

MomentWatchBuilderSheet::MomentWatchBuilderSheet(MomentWatchBuilderPresentation presentation,
                                                 MomentWatchBuilderServices services, QWidget* parent)
    : QDialog(parent), m_presentation(std::move(presentation)), m_services(std::move(services)) {
    setWindowModality(Qt::WindowModal);
    // The default must be in place before build(), because buildEditable() copies the callback
    // into the model's operations.
    if (!m_services.reachability) m_services.reachability = momentWatchFolderReachable;
    build();
}

// Members are destroyed before the QWidget base deletes its children. Without this explicit
// teardown the flow and model would be gone while the section widgets still held references to
// them.
MomentWatchBuilderSheet::~MomentWatchBuilderSheet() {
    // The dialogs and widgets read the flow and model; they go first.
    clearContent();
}

void MomentWatchBuilderSheet::clearContent() {
    // Deleting an open QMessageBox does not emit finished, so the flow receives no answer that the
    // user did not give.
    if (m_discardBox) delete m_discardBox.data();
    if (m_deleteBox) delete m_deleteBox.data();
    delete m_content;
    m_content = nullptr;
    delete m_flowView;
    m_flowView = nullptr;
    // A null m_name also tells showEvent() that there is no field to focus. Pointers not reset
    // here, such as m_expand, keep their old values until the next editable build; refresh()
    // returns early without a flow and model, so it does not read them.
    m_editor = nullptr;
    m_name = nullptr;
    m_scopes = nullptr;
    m_boundaries = nullptr;
    m_preview = nullptr;
    m_save = nullptr;
    m_saveState = nullptr;
    // The flow was built on a reference to the model, so it has to go first.
    m_flow.reset();
    m_model.reset();
}

void MomentWatchBuilderSheet::setPresentation(MomentWatchBuilderPresentation presentation) {
    // Being handed the request already shown is no reason to rebuild, which would throw away the
    // draft being edited.
    if (presentation.id == m_presentation.id) return;
    // A visible sheet gets no new show or hide event when its content is swapped. The old flow is
    // therefore told here that it has disappeared, while it still exists, and the new flow is told
    // at the end that it is shown.
    if (m_flow && m_shown) m_flow->disappeared();
    clearContent();
    // A widget takes just one layout. If the old one stayed, the QVBoxLayout that build() creates
    // would not be installed.
    delete layout();
    m_presentation = std::move(presentation);
    m_showsAdvancedSyntax = m_showsBooleanStructure = m_editorExpanded = false;
    m_revealRequest = 0;
    // refreshRule() builds the tree only when the structure differs from this one. If the old
    // value stayed and the new request had an equal rule, the new scroll area would get no tree,
    // and the height calculation would then read a null widget.
    m_shownStructure.reset();
    build();
    if (m_flow && m_shown) m_flow->shown();
}

void MomentWatchBuilderSheet::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_content = new QWidget;
    outer->addWidget(m_content);
    // The unsupported form creates neither flow nor model. Other methods use a null m_flow as the
    // sign of that form.
    if (m_presentation.mode.kind() == MomentWatchBuilderMode::Kind::unsupported)
        buildUnsupported();
    else
        buildEditable();
}

void MomentWatchBuilderSheet::buildUnsupported() {
    // The record may be null. The notice then shows the text for an unnamed watch and an empty
    // reason; a record with an empty name gets the unnamed text too.
    const UnsupportedMomentWatchDefinition* record = m_presentation.mode.unsupportedRecord();
    setWindowTitle(QString::fromUtf8(kUnsupportedTitle));
    setFixedSize(560, 300);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    QWidget* title = builderSymbolLabel("exclamationmark.triangle", QString::fromUtf8(kUnsupportedTitle),
                                 TovrinTypographyRole::windowTitle, TovrinColorRole::primaryText, QFont::DemiBold,
                                 QSize(18, 18));
    stack->addWidget(title);
    const std::string name = record ? record->name : std::string();
    stack->addWidget(builderText(name.empty() ? QString::fromUtf8(kUnnamed) : qt(name), TovrinTypographyRole::sectionHeading));
    stack->addWidget(builderText(record ? qt(record->reason) : QString(), TovrinTypographyRole::body,
                          TovrinColorRole::secondaryText));
    stack->addWidget(builderText(QString::fromUtf8(kUnsupportedExplanation), TovrinTypographyRole::body));
    stack->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setAutoDefault(false);
    // This goes through the overridden reject(), which clears the request, since there is no flow
    // to ask in this form.
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    row->addWidget(close);
    stack->addLayout(row);
}

void MomentWatchBuilderSheet::buildEditable() {
    const MomentWatchBuilderPresentation& request = m_presentation;
    const PathSet eligible = m_services.eligiblePaths();
    // Kept so that eligiblePathsChanged() can tell a real change from a notice that leaves the set
    // as it was.
    m_lastEligible = eligible;
    MomentWatchBuilderModel::Operations operations;
    operations.preview = m_services.preview;
    // The eligible folders are passed as a function and not as the set computed above, so a save
    // can ask for the folders as they are at that moment. The lambda owns a copy of the services
    // and does not depend on the sheet.
    operations.saveDefinition = momentWatchSaveOperation(request.mode, [services = m_services] { return services.eligiblePaths(); },
                                                         m_services.create, m_services.update);
    operations.reachability = m_services.reachability;
    m_model = std::make_unique<MomentWatchBuilderModel>(request.mode, request.initialQuery, eligible, std::move(operations));
    // This hook runs while nothing is bound to the model and the flow does not exist yet. Its
    // changes need no notice: the flow and the first refresh start from them.
    if (m_services.prepareModel) m_services.prepareModel(*m_model);
    // This must come before the flow is built and before the first refresh, so that both start
    // from the scopes as settled here and not from the wider initial ones.
    narrowNewMomentWatchScopes(*m_model, request.mode,
                               m_services.enabledDirectories ? m_services.enabledDirectories() : PathSet{},
                               m_services.currentFolder ? m_services.currentFolder() : std::filesystem::path());

    MomentWatchBuilderFlow::Calls calls;
    calls.eligiblePaths = [services = m_services] { return services.eligiblePaths(); };
    calls.shownPresentation = m_services.shownPresentation;
    // The id is captured by value. The flow thus clears the request it was made for, even if
    // m_presentation has moved on to another one.
    calls.clearPresentation = [clear = m_services.clearPresentation, id = request.id] {
        if (clear) clear(id);
    };
    calls.deleteWatch = m_services.deleteWatch;
    m_flow = std::make_unique<MomentWatchBuilderFlow>(*m_model, request.mode, request.id, std::move(calls));

    setWindowTitle(titleFor(request.mode.kind()));
    setMinimumSize(640, 420);
    resize(700, 700);

    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 20, 20, 20);
    QWidget* title = builderSymbolLabel("sparkles.rectangle.stack", titleFor(request.mode.kind()),
                                 TovrinTypographyRole::windowTitle, TovrinColorRole::primaryText, QFont::DemiBold,
                                 QSize(18, 18));
    builderTextOf(title)->setWordWrap(false);  // one line beside the flexible space
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    stack->addWidget(header);
    stack->addWidget(tovrinSeparatorLine());

    // The scrolling section column, at most 760 wide, at the leading edge.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width. With the horizontal bar off, the sections have to
    // fit by wrapping or eliding, since the user cannot scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes through the sections' controls; the column scrolls to follow them.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* holder = new QWidget;
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(kColumnMaximumWidth);
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(24, 20, 24, 20);
    sections->setSpacing(22);
    sections->addWidget(buildNameSection());
    sections->addWidget(buildRuleSection());
    const auto place = [&](const char* title, QVBoxLayout** into) {
        QVBoxLayout* body = nullptr;
        sections->addWidget(section(title, &body));
        *into = body;
    };
    place("Look in", &m_lookInPlace);
    place("Moment Boundaries", &m_boundariesPlace);
    place("Live Preview", &m_previewPlace);
    m_scopes = new MomentWatchScopeSection(*m_model, m_services.enabledDirectories, m_services.openIntelligenceSettings);
    m_lookInPlace->addWidget(m_scopes);
    m_boundaries = new MomentWatchBoundariesSection(*m_model, *m_flow);
    m_boundariesPlace->addWidget(m_boundaries);
    m_preview = new MomentWatchPreviewSection(*m_model, *m_flow);
    m_previewPlace->addWidget(m_preview);
    sections->addStretch(1);
    // The column takes the width until it reaches its maximum, and the trailing stretch then takes
    // the rest. In a viewport 1000 wide the column stops at 760 and the 240 left over stay empty
    // on the trailing side.
    holderRow->addWidget(column, 1);
    holderRow->addStretch(0);
    scroll->setWidget(holder);
    // Focus that enters the column from outside it (shift+Tab from the
    // footer) brings its control into view, as Tab within the column does.
    connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
        // now is null when no widget of the application has focus. The scroll area is the context
        // of this connection, so the handler ends with it although qApp lives on.
        if (now && scroll->widget() && scroll->widget()->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
    });
    stack->addWidget(scroll, 1);
    stack->addWidget(tovrinSeparatorLine());

    // The failure rows above the footer.
    m_deleteFailedRow = builderErrorRow(QString::fromUtf8(MomentWatchBuilderFlow::kDeleteFailedMessage));
    m_deleteFailedRow->setContentsMargins(16, 6, 16, 0);
    stack->addWidget(m_deleteFailedRow);
    m_saveErrorRow = builderErrorRow(QString());
    m_saveErrorRow->setContentsMargins(16, 6, 16, 0);
    stack->addWidget(m_saveErrorRow);
    stack->addWidget(buildFooter());

    // Both bindings hang on objects that clearContent() deletes before it resets the flow and
    // model: m_content for the model and m_flowView for the flow. Keep that order if a binding is
    // added. A property missing from these lists does not bring about a refresh by itself.
    m_binder.bind(m_content, *m_model,
                  {MomentWatchBuilderModelProperty::draft, MomentWatchBuilderModelProperty::enabledDirectoryPaths,
                   MomentWatchBuilderModelProperty::unreachableEnabledPaths, MomentWatchBuilderModelProperty::previewState,
                   MomentWatchBuilderModelProperty::isSaving, MomentWatchBuilderModelProperty::saveErrorMessage},
                  [this] { refresh(); });
    m_flowView = new QObject(this);
    m_binder.bind(m_flowView, *m_flow,
                  {MomentWatchBuilderFlowProperty::confirmsDiscard, MomentWatchBuilderFlowProperty::confirmsDelete,
                   MomentWatchBuilderFlowProperty::isDeleting, MomentWatchBuilderFlowProperty::deleteFailed,
                   MomentWatchBuilderFlowProperty::invalidPolicyFields},
                  [this] { refresh(); });
    // This must stay last. refresh() uses the sections, the failure rows and the footer without
    // testing them, and it gives the rows created empty their text and visibility.
    refresh();
}

QWidget* MomentWatchBuilderSheet::buildNameSection() {
    QVBoxLayout* body = nullptr;
    QWidget* made = section("Name", &body);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(QString::fromUtf8(kNamePlaceholder));
    setAutomationIdentifier(m_name, InteractionID::MomentWatch::builderName);
    m_name->setAccessibleName(QStringLiteral("Moment Watch name"));
    m_name->setAccessibleDescription(QStringLiteral("Enter a short name that will appear in Library."));
    tovrinFont(m_name, TovrinTypographyRole::body);
    // textEdited reports typing but not setText(), so the text that refresh() writes does not come
    // back here as an edit. The draft is copied, changed in one field and set as a whole, which is
    // how the model gets to announce the change.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& typed) {
        MomentWatchBuilderDraft draft = m_model->draft();
        draft.name = typed.toStdString();
        m_model->setDraft(std::move(draft));
    });
    body->addWidget(m_name);
    m_nameHint = builderText(QString::fromUtf8(kNameHint), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    body->addWidget(m_nameHint);
    m_nameError = builderErrorRow(QString());
    body->addWidget(m_nameError);
    return made;
}

QWidget* MomentWatchBuilderSheet::buildRuleSection() {
    QVBoxLayout* body = nullptr;
    QWidget* made = section("Transcript Rule", &body);
    // 1. The editor, with the save shortcut's shown form in its help.
    m_editor = new MomentWatchQueryEditor(linuxShortcutText(CommandShortcutPolicy::saveMomentWatch));
    connect(m_editor, &MomentWatchQueryEditor::textEdited, this, [this](const QString& typed) {
        MomentWatchBuilderDraft draft = m_model->draft();
        draft.query = typed.toStdString();
        m_model->setDraft(std::move(draft));
    });
    connect(m_editor, &MomentWatchQueryEditor::cancelRequested, this, [this] { m_flow->cancel(); });
    body->addWidget(m_editor);
    // 2. The editor row.
    auto* row = new QHBoxLayout;
    m_expand = new QPushButton(QStringLiteral("Expand Editor"));
    // Push buttons in a QDialog are auto-default unless told otherwise. Left so, Return in the
    // name field could press this button.
    m_expand->setAutoDefault(false);
    connect(m_expand, &QPushButton::clicked, this, [this] {
        m_editorExpanded = !m_editorExpanded;
        refresh();
    });
    m_showIssue = new QPushButton(QStringLiteral("Show Rule Issue"));
    m_showIssue->setAutoDefault(false);
    connect(m_showIssue, &QPushButton::clicked, this, [this] {
        // A counter and not a flag, so the editor can tell a new press from a plain redraw: a
        // second press passes 2 after 1, while a refresh caused by typing passes the same number
        // again.
        ++m_revealRequest;
        refresh();
    });
    row->addWidget(m_expand);
    row->addStretch(1);
    row->addWidget(m_showIssue);
    body->addLayout(row);
    // 3. The hint.
    body->addWidget(builderText(QString::fromUtf8(kRuleHint), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText));
    // 4. The status line.
    m_status = builderErrorRow(QString());
    setAutomationIdentifier(m_status, InteractionID::MomentWatch::builderRuleStatus);
    body->addWidget(m_status);
    // 5. "No changes to save."
    m_noChanges = builderText(QString::fromUtf8(MomentWatchBuilderFlow::kNoChangesMessage), TovrinTypographyRole::metadata,
                       TovrinColorRole::secondaryText);
    body->addWidget(m_noChanges);
    // 6. What still blocks saving once the rule compiles.
    m_blockingName = builderText(QString(), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    m_blockingScope = builderText(QString(), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    body->addWidget(m_blockingName);
    body->addWidget(m_blockingScope);
    // 7. "Matches when" and the structure.
    m_structureToggle = new DisclosureToggle(QStringLiteral("Matches when"), false);
    setAutomationIdentifier(m_structureToggle, InteractionID::MomentWatch::builderBooleanPreview);
    m_structureToggle->setAccessibleName(QStringLiteral("Matches when"));
    tovrinFont(m_structureToggle->titleLabel(), TovrinTypographyRole::metadata, QFont::DemiBold);
    tovrinForeground(m_structureToggle->titleLabel(), TovrinColorRole::secondaryText);
    if (auto* row = qobject_cast<QHBoxLayout*>(m_structureToggle->layout())) {
        // The label's own symbol, between the chevron and the title.
        auto* symbol = new TovrinSymbolLabel("checkmark.circle", TovrinColorRole::secondaryText, QSize(12, 12));
        // The symbol lies on top of the toggle. Without this attribute it would be the widget that
        // receives a click made on it.
        symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->insertWidget(1, symbol, 0, Qt::AlignVCenter);
    }
    connect(m_structureToggle, &QAbstractButton::clicked, this, [this] {
        // The sheet holds the open state, and refreshRule() passes it to the toggle and the tree.
        // It therefore survives moments when the rule does not compile: the tree hides, then
        // returns open once the rule is whole again.
        m_showsBooleanStructure = !m_showsBooleanStructure;
        // Not animated: the tree's scroll area keeps the height it fits (at most 180).
        refresh();
    });
    body->addWidget(m_structureToggle, 0, Qt::AlignLeft);
    m_structureScroll = new QScrollArea;
    m_structureScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_structureScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The tree keeps the size that adjustSize() gives it. If the area resized it to the viewport,
    // a wide tree would not get its natural width to scroll through.
    m_structureScroll->setWidgetResizable(false);
    m_structureScroll->setFrameShape(QFrame::NoFrame);
    m_structureScroll->setMaximumHeight(kStructureMaximumHeight);
    body->addWidget(m_structureScroll);
    // 8, 9. "Advanced Syntax" and its help.
    m_syntaxToggle = new DisclosureToggle(QStringLiteral("Advanced Syntax"), false);
    setAutomationIdentifier(m_syntaxToggle, InteractionID::MomentWatch::builderAdvancedSyntax);
    m_syntaxToggle->setAccessibleName(QStringLiteral("Advanced Syntax"));
    connect(m_syntaxToggle, &QAbstractButton::clicked, this, [this] {
        m_showsAdvancedSyntax = !m_showsAdvancedSyntax;
        refresh();
        // The refresh has to come first, since it makes the help visible. Closing is not animated.
        if (m_showsAdvancedSyntax) animateDisclosure(m_syntaxHelp, tovrinDesign(this).reduceMotion);
    });
    body->addWidget(m_syntaxToggle, 0, Qt::AlignLeft);
    m_syntaxHelp = syntaxHelp();
    body->addWidget(m_syntaxHelp);
    return made;
}

QWidget* MomentWatchBuilderSheet::buildFooter() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 16, 16, 16);
    m_progress = new ActivitySpinner(nullptr, 16);
    row->addWidget(m_progress);
    m_delete = new QPushButton(QStringLiteral("Delete Watch"));
    setAutomationIdentifier(m_delete, InteractionID::MomentWatch::builderDelete);
    m_delete->setAutoDefault(false);
    tovrinForeground(m_delete, TovrinColorRole::error);
    // This does not delete anything yet. When the flow raises confirmsDelete, the binding runs
    // refresh(), and refreshDialogs() opens the question.
    connect(m_delete, &QPushButton::clicked, this, [this] { m_flow->requestDelete(); });
    row->addWidget(m_delete);
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_flow->cancel(); });
    row->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setAutoDefault(false);
    // Plain Return must not save from the name field, so the button is neither default nor
    // auto-default.
    m_save->setDefault(false);
    // Ctrl+Return reaches Save from anywhere in the sheet, the editor included.
    m_save->setShortcut(linuxShortcutSequence(CommandShortcutPolicy::saveMomentWatch));
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The button's enabled state dates from the last refresh, so the flow is asked again at
        // the moment of the press.
        if (m_flow->isSaveEnabled()) m_flow->save();
    });
    row->addWidget(m_save);
    // Carries the save state as text, "enabled" or "disabled", under an automation identifier.
    // refresh() writes it from the same test that enables the button.
    m_saveState = new Probe(QString::fromUtf8(InteractionID::MomentWatch::builderSaveState), footer);
    return footer;
}

void MomentWatchBuilderSheet::refresh() {
    // There is nothing to draw in the unsupported form, nor between clearContent() and the next
    // build.
    if (!m_model || !m_flow) return;
    const MomentWatchBuilderModel& model = *m_model;
    const MomentWatchBuilderFlow& flow = *m_flow;
    const MomentWatchBuilderDraft& draft = model.draft();

    // Disabling the container disables every control inside it, including Cancel and Delete in the
    // footer, until a refresh finds the flow no longer busy.
    m_content->setEnabled(!flow.isBusy());

    // Name.
    const QString name = qt(draft.name);
    // setText() moves the cursor to the end and drops the undo history. Since typing itself leads
    // to a refresh, writing an unchanged text would make the cursor jump on each key pressed in
    // the middle of the name.
    if (m_name->text() != name) m_name->setText(name);
    m_nameHint->setVisible(draft.name.empty());
    const std::optional<std::string> nameError = draft.nameError();
    // An empty name gets the hint here and not an error. Its error, if there is one, appears among
    // the blocking lines of the rule section once the rule compiles.
    m_nameError->setVisible(!draft.name.empty() && nameError);
    if (nameError) builderTextOf(m_nameError)->setText(qt(*nameError));

    refreshRule();
    m_scopes->refresh();
    m_boundaries->refresh();
    m_preview->refresh();

    // Failure rows.
    m_deleteFailedRow->setVisible(flow.deleteFailed());
    m_saveErrorRow->setVisible(model.saveErrorMessage().has_value());
    if (model.saveErrorMessage()) builderTextOf(m_saveErrorRow)->setText(qt(*model.saveErrorMessage()));

    // Footer.
    const std::optional<std::string> progress = flow.progressLabel();
    m_progress->setVisible(progress.has_value());
    // Spinner, visibility and accessible name all follow the one optional label, so the spinner
    // does not run while hidden.
    m_progress->setSpinning(progress.has_value());
    m_progress->setAccessibleName(progress ? qt(*progress) : QString());
    m_delete->setVisible(flow.showsDeleteButton());
    m_save->setEnabled(flow.isSaveEnabled());
    m_saveState->setText(flow.isSaveEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));

    refreshDialogs();
}

void MomentWatchBuilderSheet::refreshRule() {
    const MomentWatchBuilderDraft& draft = m_model->draft();
    m_editor->update(qt(draft.query), m_editorExpanded, m_revealRequest);
    m_expand->setText(m_editorExpanded ? QStringLiteral("Collapse Editor") : QStringLiteral("Expand Editor"));
    m_showIssue->setVisible(momentWatchRuleHasIssue(draft.query));

    const MomentWatchRuleStatus status = MomentWatchRuleStatus::of(draft.query);
    // A valid rule draws no status line even if it carries a message. The remaining kinds share
    // one row: errors in the error colour with the symbol, others in secondary text without it.
    const bool drawsStatus = status.kind != MomentWatchRuleStatus::Kind::valid && status.message;
    m_status->setVisible(drawsStatus);
    if (drawsStatus) {
        const bool error = status.kind == MomentWatchRuleStatus::Kind::error;
        QLabel* label = builderTextOf(m_status);
        label->setText(qt(*status.message));
        tovrinForeground(label, error ? TovrinColorRole::error : TovrinColorRole::secondaryText);
        // Relies on builderErrorRow() placing a TovrinSymbolLabel in the row; the result is used
        // without a null test.
        m_status->findChild<TovrinSymbolLabel*>()->setVisible(error);
        m_status->setAccessibleName(qt(*status.message));
    }
    m_noChanges->setVisible(m_flow->showsNoChangesNotice());

    bool compiles = false;
    try {
        // The compiled query is not needed. The call is a test, and a rule that fails it throws
        // MomentWatchQueryCompileError. Other exceptions are not caught here.
        compileMomentWatchQuery(draft.query);
        compiles = true;
    } catch (const MomentWatchQueryCompileError&) {
    }
    // While the rule does not compile, the name and scope lines stay hidden, so the user sees the
    // rule's own problem first. The scope is checked against the model's current folders.
    const std::optional<std::string> nameError = compiles ? draft.nameError() : std::nullopt;
    const std::optional<std::string> scopeError =
        compiles ? draft.scopeError(m_model->enabledDirectoryPaths()) : std::nullopt;
    m_blockingName->setVisible(nameError.has_value());
    if (nameError) m_blockingName->setText(qt(*nameError));
    m_blockingScope->setVisible(scopeError.has_value());
    if (scopeError) m_blockingScope->setText(qt(*scopeError));

    const bool hasStructure = compiles && status.structure.has_value();
    m_structureToggle->setVisible(hasStructure);
    m_structureToggle->setExpanded(m_showsBooleanStructure);
    const bool showsTree = hasStructure && m_showsBooleanStructure;
    // refresh() runs on every change of the draft, a typed name included. Rebuilding only for a
    // different structure keeps the tree's scroll position in the meantime.
    if (showsTree && m_shownStructure != status.structure) {
        m_shownStructure = status.structure;
        QWidget* tree = nodeView(*status.structure);
        tree->setContentsMargins(0, 0, 0, 0);
        // The scroll area does not resize its widget, so the tree needs its final size before it
        // is handed over.
        tree->adjustSize();
        // takeWidget() gives ownership back, so the old tree has to be deleted here. On the first
        // pass it returns null, which delete accepts.
        delete m_structureScroll->takeWidget();
        m_structureScroll->setWidget(tree);
    }
    if (showsTree) {
        QWidget* tree = m_structureScroll->widget();
        // Room for the horizontal bar is added only if the tree is wider than the viewport;
        // otherwise the bar would cover the last row. A wide tree 60 high with a bar of 15 gets
        // 75, while one 200 high is held at 180 and scrolls.
        const int bar = tree->width() > m_structureScroll->viewport()->width()
                            ? m_structureScroll->horizontalScrollBar()->sizeHint().height()
                            : 0;
        m_structureScroll->setFixedHeight(std::min(tree->sizeHint().height() + bar, kStructureMaximumHeight));
    }
    m_structureScroll->setVisible(showsTree);

    m_syntaxToggle->setExpanded(m_showsAdvancedSyntax);
    m_syntaxHelp->setVisible(m_showsAdvancedSyntax);
}

void MomentWatchBuilderSheet::refreshDialogs() {
    MomentWatchBuilderFlow& flow = *m_flow;
    // The flow's flags say which question should be open, and the boxes are brought in line with
    // them. The null test matters because refresh() runs often: without it, each run while the
    // flag is up would open another box.
    if (flow.confirmsDiscard() && !m_discardBox) {
        m_discardBox = confirmation(this, kDiscardTitle, "Discard Changes", "Keep Editing");
        connect(m_discardBox, &QMessageBox::finished, this, [this, box = m_discardBox.data()] {
            // Only a click on the destructive button counts as consent. Escape reports the cancel
            // button, and a box finished without any button has a null clickedButton(); both mean
            // keep.
            const bool discard = box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
            // Gone now, so a later Cancel asks afresh.
            m_discardBox.clear();
            // This runs inside a signal of the box itself, so it must not be deleted at once.
            // m_discardBox is emptied before the flow is told, because the flow's change can lead
            // back into this function, which would otherwise treat the finished box as still open.
            box->deleteLater();
            if (!m_flow) return;
            if (discard)
                m_flow->discardChanges();
            else
                m_flow->keepEditing();
        });
        // open() returns immediately and the answer arrives through finished. No nested event loop
        // runs, so the sheet can be updated or given another request while the question is up.
        m_discardBox->open();
    } else if (!flow.confirmsDiscard() && m_discardBox) {
        // The flow has withdrawn the question by itself. hide() does not emit finished, unlike
        // reject(), so the handler above does not run and send the flow an answer.
        m_discardBox->hide();
        m_discardBox->deleteLater();
        m_discardBox.clear();
    }
    if (flow.confirmsDelete() && !m_deleteBox) {
        m_deleteBox = confirmation(this, kDeleteTitle, "Delete Watch", "Cancel");
        m_deleteBox->setInformativeText(QString::fromUtf8(kDeleteMessage));
        // Works as the discard question does: the raw pointer is captured because m_deleteBox is
        // emptied before the box has finished its signal.
        connect(m_deleteBox, &QMessageBox::finished, this, [this, box = m_deleteBox.data()] {
            const bool confirmed = box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
            m_deleteBox.clear();
            box->deleteLater();
            if (!m_flow) return;
            if (confirmed)
                m_flow->confirmDelete();
            else
                m_flow->cancelDelete();
        });
        m_deleteBox->open();
    } else if (!flow.confirmsDelete() && m_deleteBox) {
        m_deleteBox->hide();
        m_deleteBox->deleteLater();
        m_deleteBox.clear();
    }
}

void MomentWatchBuilderSheet::eligiblePathsChanged() {
    if (!m_flow) return;
    // The transcription folders may have changed while the eligible set did
    // not (the browsed folder gained transcription): the text about
    // transcription being off follows them.
    m_scopes->refresh();
    // Several sources lead here, and some leave the set unchanged, such as a move between folders
    // that are all eligible already. The flow hears only of sets that differ from the last one.
    PathSet eligible = m_services.eligiblePaths();
    if (eligible == m_lastEligible) return;
    // Copied before the set is moved into the flow on the next line; the other way round, an
    // emptied set would be remembered.
    m_lastEligible = eligible;
    m_flow->eligiblePathsChanged(std::move(eligible));
}

// QDialog calls this for Escape, and closeEvent() and the Close button use it too. It does not
// call QDialog::reject(), so the sheet does not hide itself: the unsupported form clears its
// request, and the editable one leaves the decision to the flow, which may first ask about unsaved
// changes.
void MomentWatchBuilderSheet::reject() {
    if (!m_flow) {
        if (m_services.clearPresentation) m_services.clearPresentation(m_presentation.id);
        return;
    }
    m_flow->cancel();
}

void MomentWatchBuilderSheet::closeEvent(QCloseEvent* event) {
    // A close by the window manager is a Cancel: it never drops a changed draft.
    event->ignore();
    // The ignored event leaves the window open for now, so the flow can still ask its question in
    // it.
    reject();
}

void MomentWatchBuilderSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // m_shown pairs the calls: the flow gets one shown() for each disappeared(), even if a show
    // event arrives for a sheet already marked as shown. setPresentation() reads the same flag to
    // decide whether a replaced flow needs these calls.
    if (m_shown) return;
    m_shown = true;
    // Typing starts in the name, as the sheet opens.
    if (m_name) m_name->setFocus(Qt::OtherFocusReason);
    if (m_flow) m_flow->shown();
}

void MomentWatchBuilderSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A hide without an earlier show is ignored, so the flow is not told that it disappeared
    // before it was ever shown.
    if (!m_shown) return;
    m_shown = false;
    if (m_flow) m_flow->disappeared();
}

}  // namespace tovrin
