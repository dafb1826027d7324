#pragma once
// The banner over the rows of a transcript that stopped part way: its
// title with the warning symbol, how far transcription got, the support
// code and, when the host can, Retry Remaining.
//
//   auto* banner = new TranscriptPartialBannerView(panel);
//   banner->setBanner(*transcriptPartialBanner(path, statuses, true), [&] { retry(); });
//
// GUI thread.

#include "Tovrin/design/design_context.h"
#include "Tovrin/transcriptpanel/transcript_panel_stack.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tovrin {

inline constexpr char kTranscriptPanelPartialID[] = "transcript.panel.partial";
inline constexpr char kTranscriptPanelPartialRetryID[] = "transcript.panel.partial.retry";

class TranscriptPartialBannerView final : public QWidget {
public:
    explicit TranscriptPartialBannerView(QWidget* parent = nullptr);

    void setDesign(const TovrinDesignContext& design);
    // The retry button shows while the banner offers it; onRetry runs on its click.
    void setBanner(const TranscriptPartialBanner& banner, std::function<void()> onRetry);

    QLabel* progressLabel() const { return m_progress; }
    QLabel* codeLabel() const { return m_code; }
    QPushButton* retryButton() const { return m_retry; }

private:
    void restyle();

    TovrinDesignContext m_design;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_progress;
    QLabel* m_code;
    QPushButton* m_retry;
    std::function<void()> m_onRetry;
};

}  // namespace tovrin
