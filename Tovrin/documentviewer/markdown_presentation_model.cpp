/*
 * Turns Markdown source into text documents in up to two worker passes, each handed back to the
 * main thread. render works out what can be reused and, for a long new source, launches a pass
 * over its opening; once that is back, startFull launches the whole one, and fullLanded stores the
 * result and clears the opening. A shared Job carries the request and the caller's stop token
 * through these steps. m_rendered and m_opening are touched on the main thread only, while the
 * workers use the Job and their captured copies.
 */
#include "Tovrin/documentviewer/markdown_presentation_model.h"

#include "Tovrin/documentrendering/document_outline_builder.h"
#include "Tovrin/documentrendering/markdown_renderer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tovrin {

namespace {

// UTF-8 bytes of the character at `at` (a surrogate pair counts 4 at its
// high half and 0 at its low half; a lone surrogate becomes U+FFFD, 3).
qsizetype utf8Length(QStringView text, qsizetype at) {
    const char16_t c = text[at].unicode();
    // For example 'a' counts 1, 'é' (U+00E9) 2 and '€' (U+20AC) 3.
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (QChar::isHighSurrogate(c) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode())) return 4;
    if (QChar::isLowSurrogate(c) && at > 0 && QChar::isHighSurrogate(text[at - 1].unicode())) return 0;
    return 3;
}

bool exceedsUtf8(QStringView text, qsizetype limit) {
    if (text.size() > limit) return true;  // every character is at least one byte
    // Needed when the length alone does not settle it: 40,000 '€' are fewer than 65,536
    // characters, but at 3 bytes each the sum passes that limit at the 21,846th (65,538) and the
    // loop stops there.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if ((bytes += utf8Length(text, i)) > limit) return true;
    return false;
}

}  // namespace

// One call of render: what it was asked for and how to say it is over.
struct MarkdownPresentationModel::Job {
    QString source;
    MarkdownRenderStyle style;
    std::optional<std::filesystem::path> documentURL;
    double textSize = 0;
    // The caller's token, separate from the one the launcher passes to the task; the workers check
    // both.
    std::stop_token stop;
    std::function<void()> finished;

    // Each way out of render ends here once, whether the render landed, was stopped or was not
    // needed. If the model is destroyed first, post drops the pending step and finished does not
    // run.
    void finish() const {
        if (finished) finished();
    }
};

bool MarkdownPresentationModel::SameRendered::operator()(const std::optional<Rendered>& a,
                                                         const std::optional<Rendered>& b) const {
    // Two empty values are the same; an empty and a filled one are not.
    if (!a || !b) return a.has_value() == b.has_value();
    // The parse and the outline are compared as pointers, not by content, so the test costs little
    // there and a second parse of the same text counts as a change.
    return a->source == b->source && a->textSize == b->textSize && a->documentURL == b->documentURL &&
           a->parsed == b->parsed && a->document.shared() == b->document.shared() && a->outline == b->outline;
}

bool MarkdownPresentationModel::SameOpening::operator()(const std::optional<Opening>& a,
                                                        const std::optional<Opening>& b) const {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->source == b->source && a->document.shared() == b->document.shared();
}

MarkdownPresentationModel::MarkdownPresentationModel(TaskLauncher& launcher, Operations operations,
                                                     const DocumentOpenPerformance& performance, QObject* parent)
    : ObservableObject(parent), m_launcher(launcher), m_operations(std::move(operations)), m_performance(performance) {
    // Calling an empty std::function throws, so these two are filled in here. embedImages may stay
    // empty because renderWithImages tests it first.
    if (!m_operations.parse) m_operations.parse = [](QStringView source) { return MarkdownDocument::parse(source); };
    if (!m_operations.renderDocument) m_operations.renderDocument = &MarkdownRenderer::renderDocument;
}

MarkdownPresentationModel::~MarkdownPresentationModel() = default;

void MarkdownPresentationModel::post(const std::weak_ptr<int>& alive, MarkdownPresentationModel* model,
                                     std::function<void(MarkdownPresentationModel&)> apply) {
    // qApp outlives the model; whether the model still lives is asked on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, model, apply = std::move(apply)] {
            // The model holds the only lasting reference to the token, so lock fails once it is
            // destroyed and the raw pointer is never followed. Model and check share the main
            // thread, so it cannot go away between the two.
            if (alive.lock()) apply(*model);
        },
        Qt::QueuedConnection);
}

std::unique_ptr<QTextDocument> MarkdownPresentationModel::renderWithImages(
    const Operations& operations, const DocumentOpenPerformance& performance, const MarkdownDocument& document,
    const MarkdownRenderStyle& style, const std::optional<std::filesystem::path>& documentURL) {
    std::unique_ptr<QTextDocument> text = operations.renderDocument(document, style);
    // The pictures go in while the document still belongs to the worker, before the caller moves
    // it to the model's thread.
    if (documentURL && operations.embedImages)
        performance.measure(kImagesInterval, [&] { operations.embedImages(*text, *documentURL); });
    return text;
}

void MarkdownPresentationModel::render(QString source, MarkdownRenderStyle style,
                                       std::optional<std::filesystem::path> documentURL, double textSize,
                                       std::stop_token stop, std::function<void()> finished) {
    auto job = std::make_shared<Job>(
        Job{std::move(source), std::move(style), std::move(documentURL), textSize, stop, std::move(finished)});
    // Nothing to do when source, text size and location all match the last whole render. The style
    // is not compared, so a call that differs only in style ends here too.
    const auto& rendered = m_rendered.get();
    if (rendered && rendered->source == job->source && rendered->textSize == job->textSize &&
        rendered->documentURL == job->documentURL)
        return job->finish();
    // A change from size 13 to 15 on the same source reuses the parse, which also skips the
    // opening below, as the whole render already on show is better.
    std::shared_ptr<const MarkdownDocument> parsed =
        rendered && rendered->source == job->source ? rendered->parsed : nullptr;
    const auto& opening = m_opening.get();
    // An opening already shown for this source is not made again, for instance when the size
    // changes while the whole is still rendering.
    if (!parsed && !(opening && opening->source == job->source)) {
        if (auto excerpt = openingExcerpt(job->source)) {
            // Read here, on the model's own thread, because the worker must not touch the model.
            QThread* home = thread();
            m_launcher.launch("markdown-opening", [alive = std::weak_ptr<int>(m_alive), model = this, job, excerpt = std::move(*excerpt), home,
                                                   operations = m_operations,
                                                   performance = m_performance](std::stop_token own) {
                std::unique_ptr<QTextDocument> document = performance.measure(kOpeningInterval, [&] {
                    const MarkdownDocument parsedExcerpt = operations.parse(excerpt);
                    std::unique_ptr<QTextDocument> none;
                    // Parsing may take a while, so a stop is noticed before the costlier half
                    // begins; the null result still goes back to the main thread.
                    if (job->stop.stop_requested() || own.stop_requested()) return none;
                    return renderWithImages(operations, performance, parsedExcerpt, job->style, job->documentURL);
                });
                // Qt lets an object be moved only from the thread it lives in, so the worker has
                // to push it; the main thread could not pull it over.
                if (document) document->moveToThread(home);
                // std::function needs a copyable callable and a unique_ptr is not, so the document
                // travels inside a shared_ptr.
                auto shared = std::make_shared<std::unique_ptr<QTextDocument>>(std::move(document));
                post(alive, model, [job, shared](MarkdownPresentationModel& self) {
                    if (job->stop.stop_requested()) return job->finish();
                    const auto& now = self.m_rendered.get();
                    // Another call may have landed the whole render of this source in the
                    // meantime, and the opening must not be set beside it.
                    if (*shared && !(now && now->source == job->source))
                        self.m_opening.set(Opening{job->source, RichTextDocument(std::move(*shared))});
                    // Started only now, so the whole cannot land before its own opening. The null
                    // makes the worker parse the full source, since the excerpt's parse covers
                    // just the beginning.
                    self.startFull(job, nullptr);
                });
            });
            return;
        }
    }
    startFull(job, std::move(parsed));
}

void MarkdownPresentationModel::startFull(const std::shared_ptr<Job>& job,
                                          std::shared_ptr<const MarkdownDocument> parsed) {
    QThread* home = thread();
    m_launcher.launch("markdown-render", [alive = std::weak_ptr<int>(m_alive), model = this, job, parsed = std::move(parsed), home, operations = m_operations,
                                          performance = m_performance](std::stop_token own) {
        auto interval = performance.signposter().beginInterval(kRenderInterval);
        std::shared_ptr<const MarkdownDocument> document = parsed;
        if (!document) document = std::make_shared<const MarkdownDocument>(operations.parse(job->source));
        std::unique_ptr<QTextDocument> text;
        std::shared_ptr<const DocumentOutline> outline;
        // A stopped job skips the rendering but is still posted, with a null text, so that
        // fullLanded can call finish.
        if (!job->stop.stop_requested() && !own.stop_requested()) {
            text = renderWithImages(operations, performance, *document, job->style, job->documentURL);
            // A new source's outline is built here, off the main thread.
            if (!parsed) outline = std::make_shared<const DocumentOutline>(DocumentOutlineBuilder::fromMarkdown(*document));
            text->moveToThread(home);
        }
        performance.endInterval(kRenderInterval, interval);
        auto shared = std::make_shared<std::unique_ptr<QTextDocument>>(std::move(text));
        post(alive, model, [job, document, shared, outline](MarkdownPresentationModel& self) {
            self.fullLanded(job, document, std::move(*shared), outline);
        });
    });
}

void MarkdownPresentationModel::fullLanded(const std::shared_ptr<Job>& job,
                                           std::shared_ptr<const MarkdownDocument> parsed,
                                           std::unique_ptr<QTextDocument> document,
                                           std::shared_ptr<const DocumentOutline> outline) {
    // A stopped or unrendered job leaves the previous render and any opening as they are.
    if (job->stop.stop_requested() || !document) return job->finish();
    const auto& previous = m_rendered.get();
    // The same source keeps its outline object, so a size change hands out the same pointer. The
    // other branch covers a reused parse whose source was replaced: a resize of A starts, B lands,
    // then A arrives with no outline and gets one built here.
    if (previous && previous->source == job->source) outline = previous->outline;
    else if (!outline) outline = std::make_shared<const DocumentOutline>(DocumentOutlineBuilder::fromMarkdown(*parsed));
    m_rendered.set(Rendered{job->source, job->textSize, job->documentURL, std::move(parsed),
                            RichTextDocument(std::move(document)), std::move(outline)});
    // Cleared after the whole is set. currentDocument looks at the whole first, so there is always
    // something to show for this source; the other order would leave a moment with nothing.
    m_opening.set(std::nullopt);
    job->finish();
}

std::optional<RichTextDocument> MarkdownPresentationModel::currentDocument(const QString& source) const {
    // The source must match, so the last render of another document is never handed out for this
    // one.
    if (const auto& rendered = m_rendered.get(); rendered && rendered->source == source) return rendered->document;
    if (const auto& opening = m_opening.get(); opening && opening->source == source) return opening->document;
    return std::nullopt;
}

std::shared_ptr<const DocumentOutline> MarkdownPresentationModel::currentOutline(const QString& source) const {
    if (const auto& rendered = m_rendered.get(); rendered && rendered->source == source) return rendered->outline;
    return nullptr;
}

bool MarkdownPresentationModel::isShowingOpening(const QString& source) const {
    if (const auto& rendered = m_rendered.get(); rendered && rendered->source == source) return false;
    const auto& opening = m_opening.get();
    return opening && opening->source == source;
}

std::optional<QString> MarkdownPresentationModel::openingExcerpt(QStringView source) {
    // A source of exactly 65,536 bytes gets no excerpt; one byte more and the scan goes on.
    if (!exceedsUtf8(source, kOpeningThreshold)) return std::nullopt;
    qsizetype read = 0;  // n: UTF-8 bytes of the lines so far, breaks included
    qsizetype at = 0;
    bool previousBlank = false;  // the first line follows a line that is not blank
    std::optional<QChar> fence;  // the open fence's character
    while (at < source.size()) {
        const qsizetype lineStart = at;
        qsizetype bytes = 0;
        while (at < source.size() && source[at] != u'\n' && source[at] != u'\r') bytes += utf8Length(source, at++);
        const QStringView line = source.sliced(lineStart, at - lineStart);
        if (at < source.size()) {
            // A CR LF pair is one break of 2 bytes. Taken as two breaks it would add an empty line
            // after each line, and the cut could fall in the middle of a paragraph.
            const qsizetype length = (source[at] == u'\r' && at + 1 < source.size() && source[at + 1] == u'\n') ? 2 : 1;
            at += length;
            bytes += length;
        }
        read += bytes;

        qsizetype spaces = 0;
        while (spaces < line.size() && line[spaces] == u' ') ++spaces;
        // Markdown allows a fence at most three spaces of indentation; with four the line is
        // indented code and its marks open nothing.
        if (spaces < 4) {
            const QStringView rest = line.sliced(spaces);
            for (const QChar marker : {QChar(u'`'), QChar(u'~')}) {
                if (!rest.startsWith(QString(3, marker))) continue;
                // Only the character that opened a fence closes it, so a line of ``` inside a ~~~
                // block changes nothing and the block stays open.
                if (!fence) fence = marker;
                else if (*fence == marker) fence.reset();
            }
        }
        bool blank = true;
        for (const QChar c : line)
            if (c != u' ' && c != u'\t') {
                blank = false;
                break;
            }
        // read already includes this blank line, while the excerpt ends before it. If two blank
        // lines end at bytes 32,767 and 32,768, the first is too early and the second follows a
        // blank, so the scan goes on to the next blank line after text. A blank line inside a
        // fence is passed over, as cutting there would leave the code block open.
        if (blank && !fence && read >= kOpeningMinimum && !previousBlank) return source.first(lineStart).toString();
        // Tested after the cut, so a blank line that itself crosses the limit still counts; the
        // excerpt stops before it and stays within 262,144 bytes.
        if (read > kOpeningLimit) return std::nullopt;
        previousBlank = blank;
    }
    // The source ended without a fitting blank line, and render goes straight to the whole.
    return std::nullopt;
}

}  // namespace tovrin
