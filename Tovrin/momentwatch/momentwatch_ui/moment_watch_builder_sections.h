#pragma once
// The last three sections of the editable builder sheet, each drawn from the
// builder model and flow, every rule and text from the builder core:
//
// - Look in: the follows-tags switch for tag-only rules, the count line, the
//   filter from 7 listed folders on, the eligible folders with a check box
//   each and their Offline badge, the text about transcription being off
//   with "Open Intelligence Settings", the "Unavailable saved scopes" group,
//   and the scope error.
// - Moment Boundaries: a row per boundary (title, seconds field, "sec", a
//   half-second stepper), the tag-mode text or the merge-gap text, and the
//   invalid-entry and invalid-policy lines.
// - Live Preview: the correction text while a boundary field is invalid,
//   else the preview state: counts, coverage and up to three sample Moments.
//
//   auto* scopes = new MomentWatchScopeSection(model, enabledDirectories, openSettings);
//   lookInPlace->addWidget(scopes);
//   scopes->refresh();          // after every change of the model's state
//
// Main thread only; the model and flow outlive the sections.

#include "Tovrin/momentwatch/builder/moment_watch_builder_flow.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_model.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QToolButton;
class QVBoxLayout;

namespace tovrin {

class ActivitySpinner;
class ElidingLabel;
class MomentWatchSecondsField;
class Probe;
class SwitchToggle;

// Whether the folder path passes the filter: an empty filter passes all;
// else the path contains the filter, both folded as search folds text
// (case, accents and width ignored).
bool momentWatchScopeMatchesFilter(const std::string& path, const std::string& filter);

class MomentWatchScopeSection final : public QWidget {
    Q_OBJECT
public:
    using PathSet = MomentWatchBuilderModel::PathSet;
    static constexpr int kFilterThreshold = 7;

    // One folder row: its check box, name, badge and full path.
    struct Row {
        QWidget* widget = nullptr;
        QCheckBox* box = nullptr;
        QLabel* name = nullptr;
        QWidget* badge = nullptr;  // "Unavailable" or "Offline"; null without either kind
        ElidingLabel* path = nullptr;
        bool unavailable = false;
    };

    // enabledDirectories: the folders with transcription turned on now;
    // openSettings: asks for the transcription settings.
    MomentWatchScopeSection(MomentWatchBuilderModel& model, std::function<PathSet()> enabledDirectories,
                            std::function<void()> openSettings, QWidget* parent = nullptr);

    void refresh();

    const QString& scopeFilter() const { return m_filterText; }
    SwitchToggle* followsTagsSwitch() const { return m_followsTags; }
    QLabel* countLine() const { return m_count; }
    QLineEdit* filterField() const { return m_filter; }
    QWidget* noTranscription() const { return m_noTranscription; }
    QPushButton* openSettingsButton() const { return m_openSettings; }
    QWidget* unavailableGroup() const { return m_unavailableGroup; }
    QWidget* scopeError() const { return m_scopeError; }
    // The row of the path in its list (eligible or unavailable), or null.
    const Row* row(const std::string& path, bool unavailable) const;
    // The paths listed and not hidden by the filter, eligible ones first.
    std::vector<std::string> shownPaths() const;

private:
    void rebuildRows(const PathSet& eligible, const std::vector<std::string>& unavailable);
    Row makeRow(const std::string& path, bool unavailable);
    void applyFilter();

    MomentWatchBuilderModel& m_model;
    std::function<PathSet()> m_enabledDirectories;
    std::function<void()> m_requestSettings;
    QString m_filterText;

    SwitchToggle* m_followsTags = nullptr;
    QLabel* m_count = nullptr;
    QLineEdit* m_filter = nullptr;
    QVBoxLayout* m_eligibleRows = nullptr;
    QWidget* m_noTranscription = nullptr;
    QPushButton* m_openSettings = nullptr;
    QWidget* m_unavailableGroup = nullptr;
    QVBoxLayout* m_unavailableRows = nullptr;
    QWidget* m_scopeError = nullptr;
    Probe* m_probe = nullptr;

    PathSet m_listedEligible;
    std::vector<std::string> m_listedUnavailable;
    std::map<std::string, Row> m_eligible;
    std::map<std::string, Row> m_unavailable;
};

class MomentWatchBoundariesSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kStep = 0.5;

    struct Row {
        QWidget* widget = nullptr;
        MomentWatchSecondsField* field = nullptr;
        QToolButton* up = nullptr;
        QToolButton* down = nullptr;
        QWidget* stepper = nullptr;
    };

    MomentWatchBoundariesSection(MomentWatchBuilderModel& model, MomentWatchBuilderFlow& flow,
                                 QWidget* parent = nullptr);

    void refresh();

    // By title: "Context before", "Context after", "Merge gap".
    const Row* row(const std::string& title) const;
    QWidget* invalidFieldsLine() const { return m_invalidFields; }
    QWidget* policyErrorLine() const { return m_policyError; }
    QLabel* explanation() const { return m_explanation; }

private:
    using Member = double MomentWatchBuilderDraft::*;
    Row makeRow(const char* title, Member member);
    void write(Member member, double seconds);

    MomentWatchBuilderModel& m_model;
    MomentWatchBuilderFlow& m_flow;
    std::vector<std::pair<std::string, Member>> m_members;
    std::map<std::string, Row> m_rows;
    QWidget* m_invalidFields = nullptr;
    QWidget* m_policyError = nullptr;
    QLabel* m_explanation = nullptr;
};

class MomentWatchPreviewSection final : public QWidget {
    Q_OBJECT
public:
    struct Sample {
        QWidget* widget = nullptr;
        QLabel* title = nullptr;
        ElidingLabel* evidence = nullptr;
    };

    MomentWatchPreviewSection(MomentWatchBuilderModel& model, MomentWatchBuilderFlow& flow, QWidget* parent = nullptr);

    void refresh();

    // The message of the state shown (every state but a result).
    QLabel* message() const { return m_message; }
    QWidget* failure() const { return m_failure; }
    QWidget* loading() const { return m_loading; }
    QLabel* noMatchLine() const { return m_noMatch; }
    QLabel* countLine() const { return m_count; }
    QLabel* coverageLine() const { return m_coverage; }
    const std::vector<Sample>& samples() const { return m_samples; }
    // The number of samples shown now.
    int shownSampleCount() const;

private:
    MomentWatchBuilderModel& m_model;
    MomentWatchBuilderFlow& m_flow;
    QLabel* m_message = nullptr;
    QWidget* m_failure = nullptr;
    QWidget* m_loading = nullptr;
    ActivitySpinner* m_spinner = nullptr;
    QLabel* m_loadingText = nullptr;
    QLabel* m_noMatch = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_coverage = nullptr;
    std::vector<Sample> m_samples;
    Probe* m_probe = nullptr;
};

}  // namespace tovrin
