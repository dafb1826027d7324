#pragma once
// The rendered Markdown the document viewer shows: the last complete render
// and, while a long source renders, the rendered opening of it. Parsing and
// rendering run on the launcher's threads; a text size or location change
// for the source already rendered parses nothing and builds no outline; a
// render whose stop token fires changes nothing from then on.
//
//   MarkdownPresentationModel model(launcher);
//   model.render(source, style, documentPath, 13, stop);
//   if (auto shown = model.currentDocument(source)) view.showDocument(shown->textDocument().clone());
//   model.isShowingOpening(source);   // true while only the opening has landed
//
// Each document is made on a worker and moved to the model's thread before
// it is handed over; nothing touches it on the worker afterwards. The
// launcher outlives the model's work (it joins it); the work takes its own
// copy of the performance and of the operations, so it may outlive the
// model and its owner. Main thread; one change signal
// (ObservableObject::changed) with a MarkdownPresentationProperty id.

#include "Tovrin/documentrendering/document_open_performance.h"
#include "Tovrin/documentrendering/markdown_document.h"
#include "Tovrin/documentrendering/markdown_render_style.h"
#include "Tovrin/documentrendering/rich_text_document.h"
#include "Tovrin/files/document_outline.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QString>
#include <QStringView>
#include <QTextDocument>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

namespace tovrin {

struct MarkdownPresentationProperty {
    enum Id : PropertyId { rendered = 1, opening };
};

class MarkdownPresentationModel : public ObservableObject {
    Q_OBJECT
public:
    static constexpr std::string_view kOpeningInterval = "DocumentMarkdownOpening";
    static constexpr std::string_view kRenderInterval = "DocumentMarkdownRender";
    static constexpr std::string_view kImagesInterval = "DocumentMarkdownImages";

    // Sources at most this many UTF-8 bytes long get no opening.
    static constexpr qsizetype kOpeningThreshold = 65'536;
    static constexpr qsizetype kOpeningMinimum = 32'768;
    static constexpr qsizetype kOpeningLimit = 262'144;

    // The three operations, each safe on any thread; an empty one takes its default.
    struct Operations {
        std::function<MarkdownDocument(QStringView source)> parse;  // MarkdownDocument::parse
        // MarkdownRenderer::renderDocument
        std::function<std::unique_ptr<QTextDocument>(const MarkdownDocument&, const MarkdownRenderStyle&)> renderDocument;
        // The preview's picture pass over a render of the document at this
        // path; without one (the default) no picture is embedded.
        std::function<void(QTextDocument&, const std::filesystem::path& document)> embedImages;
    };

    struct Rendered {
        QString source;
        double textSize = 0;
        std::optional<std::filesystem::path> documentURL;
        std::shared_ptr<const MarkdownDocument> parsed;
        RichTextDocument document;
        std::shared_ptr<const DocumentOutline> outline;
    };
    struct Opening {
        QString source;
        RichTextDocument document;
    };

    explicit MarkdownPresentationModel(TaskLauncher& launcher, Operations operations = {},
                                       const DocumentOpenPerformance& performance = DocumentOpenPerformance::shared(),
                                       QObject* parent = nullptr);
    ~MarkdownPresentationModel() override;

    // Renders `source` for `textSize` with `style`, embedding pictures when
    // it has a location: the opening first for a long new source, then the
    // whole. `finished` (if given) runs on the main thread when the render
    // landed, was dropped or had nothing to do.
    void render(QString source, MarkdownRenderStyle style, std::optional<std::filesystem::path> documentURL,
                double textSize, std::stop_token stop = {}, std::function<void()> finished = {});

    const std::optional<Rendered>& rendered() const { return m_rendered.get(); }
    const std::optional<Opening>& opening() const { return m_opening.get(); }

    // The whole render of `source`, else its opening, else nothing.
    std::optional<RichTextDocument> currentDocument(const QString& source) const;
    // The outline of the whole render of `source`; nothing while only the opening is shown.
    std::shared_ptr<const DocumentOutline> currentOutline(const QString& source) const;
    bool isShowingOpening(const QString& source) const;

    // The beginning of a long source shown before the whole: up to (not
    // including) the first blank line outside code fences that follows text
    // once at least 32,768 UTF-8 bytes (line breaks counted) have been read,
    // within the first 262,144; nothing for a source of at most 65,536 bytes
    // or when no such line comes in time. Pure.
    static std::optional<QString> openingExcerpt(QStringView source);

    // renderDocument of the document, then the pictures when there is a
    // location (measured as "DocumentMarkdownImages"). Any thread.
    static std::unique_ptr<QTextDocument> renderWithImages(const Operations& operations,
                                                           const DocumentOpenPerformance& performance,
                                                           const MarkdownDocument& document,
                                                           const MarkdownRenderStyle& style,
                                                           const std::optional<std::filesystem::path>& documentURL);

private:
    struct SameRendered {
        bool operator()(const std::optional<Rendered>& a, const std::optional<Rendered>& b) const;
    };
    struct SameOpening {
        bool operator()(const std::optional<Opening>& a, const std::optional<Opening>& b) const;
    };
    struct Job;

    void startFull(const std::shared_ptr<Job>& job, std::shared_ptr<const MarkdownDocument> parsed);
    void fullLanded(const std::shared_ptr<Job>& job, std::shared_ptr<const MarkdownDocument> parsed,
                    std::unique_ptr<QTextDocument> document, std::shared_ptr<const DocumentOutline> outline);
    // Runs `apply` on the main thread while the model lives.
    static void post(const std::weak_ptr<int>& alive, MarkdownPresentationModel* model,
                     std::function<void(MarkdownPresentationModel&)> apply);

    TaskLauncher& m_launcher;
    Operations m_operations;
    const DocumentOpenPerformance& m_performance;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    Property<std::optional<Rendered>, SameRendered> m_rendered{*this, MarkdownPresentationProperty::rendered};
    Property<std::optional<Opening>, SameOpening> m_opening{*this, MarkdownPresentationProperty::opening};
};

}  // namespace tovrin
