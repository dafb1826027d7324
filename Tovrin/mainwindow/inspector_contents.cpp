#include "Tovrin/mainwindow/inspector_contents.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/mainwindow/inspector_detail_rows.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/switch_toggle.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QVBoxLayout* column(QWidget* box, int spacing) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* note(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    tovrinFont(label, TovrinTypographyRole::metadata);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    return label;
}

}  // namespace

QWidget* inspectorFileInformation(const FileItem& item) {
    QWidget* rows = inspectorDetailRows(fileInformationRows(item, QLocale()));
    setAutomationIdentifier(rows, InteractionID::Pane::inspectorSelectedItem);
    return rows;
}

QWidget* inspectorFolderIntelligence(AppState& state, const std::filesystem::path& folder) {
    auto* box = new QWidget;
    QVBoxLayout* rows = column(box, 10);
    const auto& capabilities = state.inspectorFolderIntelligenceCapabilities();
    if (capabilities.empty()) rows->addWidget(note(QObject::tr("Folder intelligence is not available here.")));
    for (const InspectorFolderIntelligenceCapability& capability : capabilities) {
        auto* toggle = new SwitchToggle(qs(capability.title));
        toggle->setChecked(capability.enabled);
        toggle->setEnabled(capability.canToggle);
        setAutomationIdentifier(toggle, qs(InteractionID::Pane::inspectorCapabilityToggle(capability.id)));
        QObject::connect(toggle, &QAbstractButton::clicked, toggle, [&state, capability, folder] {
            state.performInspectorCapabilityAction(capability, folder);
        });
        rows->addWidget(toggle);
    }
    return box;
}

QWidget* inspectorFileTranscription(AppState& state, const FileItem& item) {
    auto* box = new QWidget;
    QVBoxLayout* rows = column(box, 8);
    const char* status = item.hasTranscript ? "Available" : item.hasPartialTranscript ? "In progress" : "None";
    rows->addWidget(inspectorDetailRow(QObject::tr("Transcript"), QObject::tr(status)));
    auto* transcribe = new QPushButton(item.hasTranscript ? QObject::tr("Transcribe Again") : QObject::tr("Transcribe Once"));
    QObject::connect(transcribe, &QPushButton::clicked, transcribe, [&state, item] { state.transcribeItems({item}); });
    rows->addWidget(transcribe, 0, Qt::AlignLeft);
    return box;
}

QWidget* inspectorOutlineList(AppState& state, const std::vector<DocumentOutline::Entry>& entries,
                              std::optional<int> pageCount, std::optional<std::size_t> current) {
    (void)pageCount;
    auto* box = new QWidget;
    setAutomationIdentifier(box, InteractionID::Document::outline);
    QVBoxLayout* rows = column(box, 0);
    int minimum = 1;
    if (!entries.empty()) {
        minimum = entries.front().level;
        for (const auto& entry : entries) minimum = std::min(minimum, entry.level);
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const DocumentOutline::Entry& entry = entries[index];
        auto* row = new QPushButton(qs(entry.title));
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left; padding-left: %1px;").arg(12 * (entry.level - minimum)));
        tovrinFont(row, current == index ? TovrinTypographyRole::bodyEmphasized : TovrinTypographyRole::body);
        row->setAccessibleDescription(current == index ? QObject::tr("Current") : QString());
        row->setProperty("current", current == index);
        setAutomationIdentifier(row, qs(InteractionID::Document::outlineRow(static_cast<std::int64_t>(index))));
        const DocumentOutline::Target target = entry.target;
        QObject::connect(row, &QPushButton::clicked, row, [&state, target] { state.jumpToOutlineEntry(target); });
        rows->addWidget(row);
    }
    return box;
}

QWidget* inspectorPageList(AppState& state, const std::vector<DocumentOutline::Entry>& entries, int pageCount) {
    (void)entries;
    auto* list = new QListWidget;
    setAutomationIdentifier(list, InteractionID::Document::pages);
    for (int page = 0; page < pageCount; ++page) list->addItem(QObject::tr("Page %1").arg(page + 1));
    list->setMaximumHeight(std::min(pageCount, 8) * 22 + 6);
    QObject::connect(list, &QListWidget::itemActivated, list, [&state, list](QListWidgetItem* item) {
        state.jumpToOutlineEntry(DocumentOutline::Page{list->row(item)});
    });
    return list;
}

QWidget* inspectorViewerContent(AppState& state, const FileItem& item) {
    std::vector<InspectorDetailRow> rows{{"Showing", item.displayName}};
    if (state.viewerMode() == ViewerMode::video || state.viewerMode() == ViewerMode::audio) {
        if (item.durationSeconds && std::isfinite(*item.durationSeconds) && *item.durationSeconds > 0)
            rows.push_back({"Length", MomentCitation::timestamp(*item.durationSeconds)});
    }
    return inspectorDetailRows(rows);
}

QWidget* inspectorMultipleSelectionInfo(const std::vector<FileItem>& items) {
    return inspectorDetailRows(multipleSelectionRows(items, QLocale()));
}

QWidget* inspectorTranscribeSelectedOnce(AppState& state, std::size_t transcribableCount) {
    auto* box = new QWidget;
    QVBoxLayout* rows = column(box, 8);
    rows->addWidget(note(transcribableCount == 1 ? QObject::tr("1 video or audio file selected")
                                                 : QObject::tr("%1 video and audio files selected").arg(transcribableCount)));
    auto* transcribe = new QPushButton(QObject::tr("Transcribe Once"));
    QObject::connect(transcribe, &QPushButton::clicked, transcribe,
                     [&state] { state.transcribeItems(state.selectedTranscribableItems()); });
    rows->addWidget(transcribe, 0, Qt::AlignLeft);
    return box;
}

QWidget* inspectorOutputCard(AppState& state, const std::filesystem::path& folder) {
    (void)folder;
    auto* box = new QWidget;
    QVBoxLayout* rows = column(box, 8);
    rows->addWidget(note(QObject::tr("Clips and merged outputs from this folder follow the output settings.")));
    auto* settings = new LinkButton(QObject::tr("Output Settings\u2026"));
    tovrinFont(settings, TovrinTypographyRole::metadata);
    QObject::connect(settings, &QPushButton::clicked, settings, [&state] {
        state.setSelectedSettingsPanel(SettingsPanel::output);
        state.incrementSettingsPresentationRequest();
    });
    rows->addWidget(settings, 0, Qt::AlignLeft);
    return box;
}

QWidget* inspectorCurrentFolderInfo(AppState& state) {
    const std::filesystem::path& folder = state.currentFolder();
    std::string name = folder.filename().string();
    if (name.empty()) name = folder.string();
    QWidget* rows = inspectorDetailRows({{"Name", name},
                                         {"Items", std::to_string(state.folderSnapshot().items.size())},
                                         {"Path", folder.string()}});
    setAutomationIdentifier(rows, InteractionID::Pane::inspectorCurrentFolder);
    return rows;
}

}  // namespace tovrin
