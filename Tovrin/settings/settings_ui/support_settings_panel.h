#pragma once
// The Support panel: export the privacy-safe diagnostic report, open the
// crash reports folder, clear the issue history behind a confirmation; the
// dated history with its range and area filters; the version, build and
// system to quote.
//
//   auto* support = new SupportSettingsPanel(state);
//
// Every showing reloads the history. Main thread only.

#include "Tovrin/settings/support_settings_model.h"
#include "Tovrin/uikit/file_dialog_folders.h"

#include <QPointer>
#include <QScrollArea>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QVBoxLayout;

namespace tovrin {

class BackgroundActivityCenter;
class DiagnosticJournal;
class FileManagerWorkspaceOpening;
class Probe;
class SettingsConfirmationAlert;
class SupportIssueRow;
class TovrinStatusLabel;

// Where the report goes: asked without waiting, answered once (nothing when
// cancelled).
class SupportReportDestinationChoosing {
public:
    virtual ~SupportReportDestinationChoosing() = default;
    virtual void chooseReportDestination(const QString& suggestedName,
                                         std::function<void(std::optional<std::filesystem::path>)> answer) = 0;
};

class SupportSettingsPanel final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "settings.support.panel";
    static constexpr const char* kProbe = "settings.support";
    // The focused control's identifier (addFocusProbe), for flows that press a row's Copy Details.
    static constexpr const char* kFocusProbe = "settings.support.focus";
    static constexpr int kRowBatch = 50;

    struct Environment {
        std::shared_ptr<SupportReportDestinationChoosing> destinations;  // none: the save dialog
        std::shared_ptr<FileManagerWorkspaceOpening> workspace;              // none: the desktop's
        std::function<std::filesystem::path()> crashReportsFolder;       // none: the user's
        std::function<SystemTime()> clock;                                // none: the system clock
        std::optional<SupportSystemSummary> system;                      // none: this build on this system
        std::optional<std::string> operatingSystemName;                  // none: os-release's PRETTY_NAME
    };

    // The defaults hold the report folder last chosen; the journal is what
    // the panel lists and reports, with the background jobs of the moment.
    SupportSettingsPanel(QSettings& defaults, DiagnosticJournal& journal, BackgroundActivityCenter& activities,
                         QWidget* parent = nullptr);
    SupportSettingsPanel(QSettings& defaults, DiagnosticJournal& journal, BackgroundActivityCenter& activities,
                         Environment environment, QWidget* parent = nullptr);
    ~SupportSettingsPanel() override;

    SupportSettingsModel& model() const { return *m_model; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* crashReportsButton() const { return m_crashReports; }
    QPushButton* clearButton() const { return m_clear; }
    QComboBox* rangePicker() const { return m_range; }
    QComboBox* areaPicker() const { return m_area; }
    SettingsConfirmationAlert* clearAlert() const { return m_clearAlert; }
    // The rows shown, in order.
    std::vector<SupportIssueRow*> rows() const;
    int dividerCount() const;
    QLabel* operationMessageLabel() const { return m_operationMessage; }
    TovrinStatusLabel* journalMessageLabel() const { return m_journalMessage; }
    QWidget* loadingView() const { return m_loading; }
    QWidget* emptyView() const { return m_empty; }
    QLabel* productValue() const { return m_product; }

    // The panel's own actions, as the buttons run them.
    void exportDiagnosticReport();
    void openCrashReports();
    void copyIssueDetails(const DiagnosticEvent& event);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // build's sections, top to bottom.
    void buildActions(QVBoxLayout* column);
    void buildHistory(QVBoxLayout* column);
    void buildSystem(QVBoxLayout* column);
    void refresh();
    void refreshList();
    void growListNearEnd();

    BackgroundActivityCenter& m_activities;
    Environment m_environment;
    std::unique_ptr<SupportSettingsModel> m_model;
    QPushButton* m_export = nullptr;
    QPushButton* m_crashReports = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_operationMessage = nullptr;
    QComboBox* m_range = nullptr;
    QComboBox* m_area = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    TovrinStatusLabel* m_journalMessage = nullptr;
    QLabel* m_product = nullptr;
    SettingsConfirmationAlert* m_clearAlert = nullptr;
    Probe* m_probe = nullptr;
    std::map<Uuid, SupportIssueRow*> m_rows;  // made on demand, kept across filter changes
    std::vector<QWidget*> m_dividers;
    int m_rowLimit = kRowBatch;
};

// The save dialog: parentless, non-native, ZIP only, "Export"; opened in the
// folder the last report went to, else Documents or home (FileDialogFolders).
class SupportReportSaveDialog final : public SupportReportDestinationChoosing {
public:
    static constexpr const char* kMessage = "Choose where to save the privacy-safe Tovrin diagnostic report.";
    explicit SupportReportSaveDialog(std::shared_ptr<const FileDialogFolders> folders = {});
    void chooseReportDestination(const QString& suggestedName,
                                 std::function<void(std::optional<std::filesystem::path>)> answer) override;

private:
    std::shared_ptr<const FileDialogFolders> m_folders;
};

}  // namespace tovrin
