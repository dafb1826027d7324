#pragma once
// The quick viewer's read-only transcript side panel: a header with the
// close button, then by the session's transcript state a progress line, an
// unavailable view or the rows (the partial-transcript notice first when
// transcription stopped early). Rows are painted by a delegate from the
// landed segments, built only as they scroll into view; clicking one plays
// the media from its start. No find, selection, following or Moments here.
//
//   auto* panel = new QuickViewerTranscriptPanel(session);
//
// Main thread only.

#include "Tovrin/quickviewer/quick_viewer_presentation.h"
#include "Tovrin/quickviewer/quick_viewer_session.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace tovrin {

class ContentUnavailableView;

// One row per segment, after the notice row when the transcript is partial.
class QuickViewerTranscriptRows final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { startSecondsRole = Qt::UserRole + 1, timestampRole, isNoticeRole, noticeErrorRole, segmentIndexRole };

    explicit QuickViewerTranscriptRows(QObject* parent = nullptr);
    // The same document again changes nothing.
    void setDocument(const std::optional<TranscriptDocument>& document);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool hasNotice() const { return m_notice.has_value(); }

private:
    std::optional<TranscriptDocument> m_document;
    std::optional<QuickViewerPartialNotice> m_notice;
};

class QuickViewerTranscriptRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class QuickViewerTranscriptPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 240;
    static constexpr int kIdealWidth = 300;
    static constexpr int kMaximumWidth = 360;

    explicit QuickViewerTranscriptPanel(QuickViewerSession& session, QWidget* parent = nullptr);

    QuickViewerTranscriptBody body() const { return m_body; }
    QListView* rowList() const { return m_list; }
    QuickViewerTranscriptRows* rows() const { return m_rows; }
    ContentUnavailableView* unavailableView() const { return m_unavailable; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* loadingLabel() const { return m_loading; }
    // What a click on that row does.
    void activateRow(int row);

    QSize sizeHint() const override { return {kIdealWidth, 400}; }

private:
    void sync();

    QPointer<QuickViewerSession> m_session;
    QuickViewerTranscriptBody m_body = QuickViewerTranscriptBody::noTranscript;
    QToolButton* m_close;
    QStackedWidget* m_stack;
    QLabel* m_loading;
    ContentUnavailableView* m_unavailable;
    QListView* m_list;
    QuickViewerTranscriptRows* m_rows;
};

}  // namespace tovrin
