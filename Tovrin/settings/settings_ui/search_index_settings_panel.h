#pragma once
// The Search & Index settings page: the semantic search switch, the index
// figures of its own TranscriptionAdminModel (made on first appearance,
// refreshed on every appearance and every change of the jobs list), and the
// five maintenance rows. Rebuilds and compaction ask first in one
// window-modal alert; the work runs in Jobs and one status line says what
// started or why not.
//
//   auto* page = new SearchIndexSettingsPanel(state);
//   page->show();                       // makes the model, then refreshes it
//
// Probe "settings.search-index": "loading", "loaded", then the status line
// while one shows; "settings.search-index.focus": the focused control's
// identifier (or where outside), so keyboard flows know where Tab went. Main thread only.

#include "Tovrin/settings/search_index_settings.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace tovrin {

class ActivitySpinner;
class AppStateAreas;
class Probe;
class SettingsErrorBanner;
class SwitchToggle;
class TranscriptionAdminModel;

class SearchIndexSettingsPanel final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.search-index";
    static constexpr char kSemanticSearchIdentifier[] = "settings.search-index.semantic-search";
    static constexpr char kSemanticSearchDescriptionIdentifier[] = "settings.search-index.semantic-search.description";
    static constexpr char kStatusIdentifier[] = "settings.search-index.status";
    static constexpr char kAlertIdentifier[] = "settings.search-index.confirmation";
    static constexpr char kSegmentsIdentifier[] = "settings.search-index.segments";
    static constexpr char kCoverageIdentifier[] = "settings.search-index.coverage";
    static constexpr char kSizeIdentifier[] = "settings.search-index.size";
    // Probe: the identifier of the panel's focused control; "none" at first,
    // "outside N" after the Nth focus move that left the panel.
    static constexpr char kFocusProbe[] = "settings.search-index.focus";

    explicit SearchIndexSettingsPanel(AppStateAreas& state, QWidget* parent = nullptr);
    ~SearchIndexSettingsPanel() override;

    // View state, for tests and tools.
    TranscriptionAdminModel* model() const { return m_model.get(); }
    const std::optional<MaintenanceConfirmation>& pendingConfirmation() const { return m_pending; }
    const std::optional<std::string>& maintenanceMessage() const { return m_message; }
    const std::optional<std::string>& maintenanceErrorMessage() const { return m_errorMessage; }
    bool isRebuildingIndex() const { return m_isRebuildingIndex; }
    // The open confirmation, or null.
    QMessageBox* confirmationAlert() const { return m_alert; }
    QString probeText() const;
    // Seam of tests and tools: called with the model as it is made, before its first refresh.
    void setModelCreated(std::function<void(TranscriptionAdminModel&)> created) { m_modelCreated = std::move(created); }
    // Seam of tools: while held, appearing makes no model (the first picture of the page).
    void setAppearanceHeld(bool held) { m_appearanceHeld = held; }

    // The buttons' actions; each runs on the main thread and returns at once.
    void requestConfirmation(MaintenanceConfirmation confirmation);
    void performPendingMaintenance();
    void cancelPendingMaintenance();
    void clearImageCaches();
    std::string confirmationMessage() const;
    SearchIndexFigures figures() const;

    // The status line and its place under the maintenance list.
    QWidget* statusLine() const;
    QWidget* statusPlace() const { return m_statusRoom; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appear();
    void rebuildRelatedSearch();
    void rebuildVisualSearch();
    void rebuildTranscriptIndex();
    void compactDatabase();
    void setMessages(std::optional<std::string> message, std::optional<std::string> error);
    void refreshModel();
    void scheduleSync();
    void sync();
    void syncAlert();
    void buildIndexSection(QVBoxLayout* column);
    void buildMaintenanceSection(QVBoxLayout* column);
    void placeStatusLine();

    static constexpr int kStatusInset = 20;   // the page's margin: the text lines up with the column
    static constexpr int kStatusPadding = 6;

    struct Tile {
        QLabel* value = nullptr;
        ActivitySpinner* spinner = nullptr;
    };
    struct Row {
        QPushButton* button = nullptr;
        ActivitySpinner* spinner = nullptr;
    };

    AppStateAreas& m_state;
    std::unique_ptr<TranscriptionAdminModel> m_model;
    std::optional<MaintenanceConfirmation> m_pending;
    std::optional<std::string> m_message;
    std::optional<std::string> m_errorMessage;
    bool m_isRebuildingIndex = false;
    bool m_hasRefreshed = false;
    bool m_syncScheduled = false;
    bool m_appearanceHeld = false;
    int m_refreshesInFlight = 0;  // the panel's own refreshes
    std::function<void(TranscriptionAdminModel&)> m_modelCreated;
    int m_jobsObserver = 0;

    SwitchToggle* m_semanticSearch = nullptr;
    QWidget* m_modelSections = nullptr;
    SettingsErrorBanner* m_banner = nullptr;
    std::array<Tile, 3> m_tiles;
    std::array<Row, 5> m_rows;
    QWidget* m_statusRoom = nullptr;
    QWidget* m_statusLine = nullptr;
    QFrame* m_statusRule = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_statusSuccessSymbol = nullptr;
    QLabel* m_statusErrorSymbol = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QPushButton> m_confirm;
    Probe* m_probe = nullptr;
    Probe* m_focusProbe = nullptr;
};

}  // namespace tovrin
