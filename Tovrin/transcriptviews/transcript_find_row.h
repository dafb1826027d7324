#pragma once
// The transcript panel's find: the find row (the query field, the status,
// Previous and Next Match, Clear Search), the match part of the action row
// (Select All, Matches only and the match summary; the row's first slot is
// for the Play button) and the footer's row count. It draws the sidebar
// model's find view and hands the field's text, Return, Shift+Return and
// Escape to it. The panel places the three widgets in its stack.
//
//   auto* find = new TranscriptFindRow(panel);
//   column->addWidget(find); column->addWidget(find->actionRow()); ...; column->addWidget(find->footer());
//   find->setModel(model);                   // none: hidden
//   find->onFocusRows = [list] { list->setFocus(); };
//
// Main thread only.

#include "Tovrin/design/design_context.h"
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace tovrin {

class NativeQueryTextField;
class Probe;

// "focused" while the find field holds the keyboard, else empty.
inline constexpr char kTranscriptPanelFindFocusProbeID[] = "transcript.panel.find-focus";
inline constexpr char kTranscriptPanelMatchesOnlyID[] = "transcript.panel.matches.only";
inline constexpr char kTranscriptPanelMatchSummaryID[] = "transcript.panel.matches.summary";
inline constexpr char kTranscriptPanelActionRowID[] = "transcript.panel.actions";

class TranscriptFindRow final : public QWidget {
public:
    // The action row and the footer are made as children of the same parent.
    explicit TranscriptFindRow(QWidget* parent);
    ~TranscriptFindRow() override;

    void setModel(TranscriptSidebarModel* model);
    void setHostInputs(bool isFloating, bool hasClipExports, const TovrinDesignContext& design);
    // While Moments play the action row stays, for its Stop.
    void setPlayingMoments(bool playing);

    NativeQueryTextField* field() const { return m_field; }
    QLabel* status() const { return m_status; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* clearButton() const { return m_clear; }
    QWidget* actionRow() const { return m_actionRow; }
    // The action row's line of small controls; the Play button goes first.
    QHBoxLayout* actionControls() const { return m_controls; }
    QToolButton* selectAllButton() const { return m_selectAll; }
    QCheckBox* matchesOnlyBox() const { return m_matchesOnly; }
    QLabel* matchSummary() const { return m_summary; }
    QWidget* footer() const { return m_footer; }
    QLabel* rowCount() const { return m_rowCount; }

    // Escape in an empty field and Select All: the row list takes the keyboard.
    std::function<void()> onFocusRows;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyFocusRequestSoon();

    QPointer<TranscriptSidebarModel> m_model;
    QMetaObject::Connection m_modelConnection;
    QMetaObject::Connection m_selectionConnection;
    bool m_floating = false;
    bool m_hasClipExports = false;
    bool m_playingMoments = false;
    TovrinDesignContext m_design;
    bool m_refreshQueued = false;
    NativeQueryTextField* m_field = nullptr;
    QLabel* m_glass = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_clear = nullptr;
    QWidget* m_actionRow = nullptr;
    QHBoxLayout* m_controls = nullptr;
    QToolButton* m_selectAll = nullptr;
    QCheckBox* m_matchesOnly = nullptr;
    QLabel* m_summary = nullptr;
    QWidget* m_footer = nullptr;
    QLabel* m_rowCount = nullptr;
    Probe* m_statusProbe = nullptr;
    Probe* m_focusProbe = nullptr;
};

}  // namespace tovrin
