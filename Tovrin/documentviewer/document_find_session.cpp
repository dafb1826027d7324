/*
 * Runs find for one document in either of two ways: literal mode passes the query to the web find
 * controller, and otherwise the session searches the native text itself. A native search is a
 * chain: startSearch enters loop, which sleeps, afterDebounce hands a Capture to the keyed task,
 * and applyResult stores the outcome. Each change of query, text or document raises m_generation,
 * and a chain that finds its number outdated goes round again. m_worker keeps it to one chain at a
 * time, while m_isSearching is what the status shows.
 */
#include "Tovrin/documentviewer/document_find_session.h"

#include "Tovrin/documentviewer/detail/cancel_task.h"

namespace tovrin {

namespace {

// Counts UTF-16 units, not bytes: "é" takes two bytes but counts 1, and an emoji of four bytes
// counts 2.
qsizetype utf16Length(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).size();
}

QString searchableText(const LoadedTextDocument& document) {
    if (document.kind() == LoadedTextDocument::Case::richText) return document.richTextDocument()->plainText();
    return document.text();
}

}  // namespace

DocumentFindSession::DocumentFindSession() : DocumentFindSession(Services{}) {}

DocumentFindSession::DocumentFindSession(Services services) : m_services(std::move(services)) {
    if (!m_services.timers) m_services.timers = makeEventLoopDelayTimer();
    if (!m_services.launcher) m_services.launcher = std::make_shared<TaskLauncher>(1);
    m_web = m_services.web ? m_services.web : std::make_shared<WebDocumentFindController>();
    connect(m_web.get(), &WebDocumentFindController::changed, this, &DocumentFindSession::changed);
    m_evaluate = std::make_unique<KeyedTask<Capture, DocumentSearchResult>>(
        this, *m_services.launcher, "DocumentFind",
        [](const Capture& capture, std::stop_token stop) {
            return DocumentSearchEvaluation::evaluate(capture.query, capture.text, DocumentRenderer::nativeText,
                                                      std::move(stop));
        },
        [this](const Capture& capture, DocumentSearchResult result) { applyResult(capture, std::move(result)); });
    m_evaluate->appear();
}

DocumentFindSession::~DocumentFindSession() {
    detail::cancelTask(m_sleep);
    // The task's result callback holds a bare this, so the task is destroyed while the other
    // members still exist.
    m_evaluate.reset();
}

std::optional<SearchQuerySourceRange> DocumentFindSession::activeRange() const {
    // The bounds check also covers an empty list, where index 0 is already out of range.
    if (m_activeIndex < m_ranges.size()) return m_ranges[m_activeIndex];
    return std::nullopt;
}

bool DocumentFindSession::canStep() const {
    if (m_isLiteral) return m_web->canStep();
    return !m_isSearching && !m_ranges.empty();
}

bool DocumentFindSession::statusIsError() const {
    if (queryTooLong()) return true;
    if (m_isLiteral) return m_web->phase() == WebDocumentFindController::Phase::failed;
    const auto kind = m_evaluation.kind();
    return kind == DocumentSearchEvaluation::Kind::incomplete || kind == DocumentSearchEvaluation::Kind::invalid;
}

QString DocumentFindSession::statusText() const {
    if (queryTooLong()) return QStringLiteral("Use a shorter search.");
    if (m_isLiteral) {
        using Phase = WebDocumentFindController::Phase;
        switch (m_web->phase()) {
        case Phase::noMatch:
            return looksLikeQuerySyntax(QString::fromStdString(m_query))
                       ? QStringLiteral("No matching text. Find here looks for the exact text typed, so AND, OR, "
                                        "NOT and quotes are not operators.")
                       : QStringLiteral("No matching text. This document may contain only images.");
        case Phase::loading: return QStringLiteral("Loading document\u2026");
        case Phase::idle: return QStringLiteral("Type literal text.");
        case Phase::searching: return QStringLiteral("Searching\u2026");
        case Phase::match: return QStringLiteral("Match found");
        case Phase::failed: return QStringLiteral("Find could not finish. Reopen the document to try again.");
        }
    }
    // Must come before the evaluation is read: startSearch resets that to empty, which would show
    // the hint for an empty query during a search.
    if (m_isSearching) return QStringLiteral("Searching\u2026");
    using Kind = DocumentSearchEvaluation::Kind;
    switch (m_evaluation.kind()) {
    case Kind::match:
        if (m_ranges.empty()) return QStringLiteral("Match");
        return QStringLiteral("%1 of %2").arg(m_activeIndex + 1).arg(m_ranges.size());
    case Kind::empty: return QStringLiteral("Type text, a phrase, or a Boolean query.");
    case Kind::unsupportedRenderer: return QStringLiteral("Find is unavailable for this preview.");
    case Kind::noMatch: return QStringLiteral("No matches");
    case Kind::incomplete:
    case Kind::invalid: {
        // The evaluation's diagnostic is the parse (and field check) of this very query.
        const auto message = SearchQueryDiagnostic::message(m_evaluation.diagnostic());
        return message ? QString::fromStdString(*message) : QStringLiteral("Invalid search syntax.");
    }
    }
    return {};
}

// Looks for quotes, straight or curly, or a whole word that is an operator in any case. "cats AND
// dogs" counts, while "android" doesn't, since a word is tested only once a non-letter or the end
// closes it.
bool DocumentFindSession::looksLikeQuerySyntax(const QString& query) {
    if (query.contains(QChar(0x22)) || query.contains(QChar(0x201C)) || query.contains(QChar(0x201D))) return true;
    QString word;
    const auto isOperator = [](const QString& w) {
        const QString lower = w.toLower();
        return lower == u"and" || lower == u"or" || lower == u"not";
    };
    for (const char32_t c : query.toUcs4()) {
        if (QChar::isLetter(c)) {
            word.append(QString::fromUcs4(&c, 1));
            continue;
        }
        if (!word.isEmpty() && isOperator(word)) return true;
        word.clear();
    }
    // The last word has no character after it to trigger the test in the loop.
    return !word.isEmpty() && isOperator(word);
}

void DocumentFindSession::setQuery(std::string query) {
    if (query == m_query) return;
    std::string previous = std::exchange(m_query, std::move(query));
    // Stored before queryDidChange, which may start a search at once.
    m_queryLength = utf16Length(m_query);
    queryDidChange(previous);
    emit changed();
}

void DocumentFindSession::queryDidChange(const std::string& previous) {
    if (previous == m_query) return;
    m_activeIndex = 0;
    ++m_generation;
    if (m_isLiteral) {
        m_web->update(QString::fromStdString(m_query), false);
    } else {
        startSearch();
    }
}

void DocumentFindSession::startSearch() {
    m_ranges.clear();
    m_evaluation = DocumentSearchEvaluation::empty();
    if (!m_isLiteral && !m_query.empty() && !queryTooLong() && m_nativeText) {
        m_isSearching = true;
        // A running chain isn't started twice; it notices the raised generation by itself and
        // picks up the new query.
        if (!m_worker) {
            m_worker = true;
            loop();
        }
    } else {
        // m_worker is left alone here: a chain still asleep or evaluating ends itself in loop.
        m_isSearching = false;
    }
}

void DocumentFindSession::loop() {
    // Conditions are tested again on every round, since the query or text may have gone while the
    // chain slept or searched.
    if (m_isLiteral || !m_nativeText || m_query.empty() || queryTooLong()) {
        m_isSearching = false;
        m_worker = false;
        return;
    }
    const std::int64_t generation = m_generation;
    detail::cancelTask(m_sleep);
    // A stop_source that has been stopped can't be reused, so each sleep gets a new one.
    m_sleep = std::stop_source();
    QPointer<DocumentFindSession> self(this);
    m_services.timers->sleep(kDebounce, m_sleep.get_token(), [self, generation] {
        if (self) self->afterDebounce(generation);
    });
}

void DocumentFindSession::afterDebounce(std::int64_t generation) {
    // Typing "a" and then "ab" during the sleep brings the chain here with an old number, so it
    // sleeps a full kDebounce again before searching for "ab".
    if (generation != m_generation) {
        loop();
        return;
    }
    // The text is implicitly shared: only the worker's reads touch it.
    m_evaluate->setKey(Capture{++m_serial, generation, *m_nativeText, m_query});
}

void DocumentFindSession::applyResult(const Capture& capture, DocumentSearchResult result) {
    ++m_evaluationCount;
    if (capture.generation != m_generation) {
        loop();
        // If loop went on, the session is still searching and nothing visible has changed; if it
        // ended the chain, m_isSearching may have dropped and listeners must hear of it.
        if (!m_worker) emit changed();
        return;
    }
    m_evaluation = std::move(result.evaluation);
    m_ranges = std::move(result.ranges);
    m_activeIndex = 0;
    m_isSearching = false;
    m_worker = false;
    emit changed();
}

void DocumentFindSession::setDocument(std::optional<std::filesystem::path> documentURL,
                                      std::optional<DocumentRenderer> renderer) {
    const bool literal = renderer == DocumentRenderer::isolatedWeb;
    // A change between two renderers that are both outside literal mode keeps the query and its
    // matches.
    if (documentURL == m_documentURL && literal == m_isLiteral) {
        m_renderer = renderer;
        return;
    }
    // The old mode must still be in place here, because dismiss clears the query through whichever
    // search m_isLiteral selects. The web controller is reset after that.
    dismiss(false);
    m_web->reset();
    m_documentURL = std::move(documentURL);
    m_renderer = renderer;
    m_isLiteral = literal;
    // Searches stay off until updateNativeText supplies the new document's text.
    m_nativeText.reset();
    m_ranges.clear();
    m_evaluation = DocumentSearchEvaluation::empty();
    ++m_generation;
    emit changed();
}

void DocumentFindSession::updateNativeText(const LoadedTextDocument* document) {
    std::optional<QString> text;
    if (document) text = searchableText(*document);
    // Passing the same text again keeps the current match and starts no new search. Absent text
    // and empty text count as different.
    if (text == m_nativeText) return;
    m_nativeText = std::move(text);
    m_activeIndex = 0;
    ++m_generation;
    startSearch();
    emit changed();
}

void DocumentFindSession::present() {
    // A second call while find is open must not record the find field itself as the place to
    // return to, so it only raises the focus request.
    if (!m_isPresented) {
        m_returnWindow = nullptr;
        m_returnResponder = nullptr;
        if (m_services.responders) {
            m_returnWindow = m_services.responders->keyWindow();
            if (m_returnWindow) m_returnResponder = m_services.responders->firstResponder(m_returnWindow);
        }
        m_isPresented = true;
    }
    ++m_focusRequest;
    emit changed();
}

void DocumentFindSession::dismiss(bool restoreFocus) {
    m_isPresented = false;
    setQuery(std::string());
    // setQuery returns early when the query was already empty, so the results are cleared and the
    // generation raised here as well.
    m_ranges.clear();
    m_activeIndex = 0;
    m_evaluation = DocumentSearchEvaluation::empty();
    ++m_generation;
    if (restoreFocus && m_returnWindow && m_services.responders) {
        QObject* responder = m_returnResponder;
        // The old responder gets focus back only if it is itself a window or still belongs to the
        // remembered one; otherwise the window is given no particular responder.
        if (responder && m_services.responders->windowOf(responder) != responder &&
            m_services.responders->windowOf(responder) != m_returnWindow.data())
            responder = nullptr;
        m_services.responders->makeFirstResponder(m_returnWindow, responder);
    }
    m_returnResponder = nullptr;
    m_returnWindow = nullptr;
    emit changed();
}

void DocumentFindSession::step(bool backwards) {
    if (!canStep()) return;
    if (m_isLiteral) {
        m_web->update(QString::fromStdString(m_query), backwards);
        return;
    }
    const std::size_t n = m_ranges.size();
    // Wraps at both ends: with 3 matches, back from 0 gives (0 + 3 - 1) % 3 = 2, and forward from
    // 2 gives 0. Adding n first keeps the unsigned index from going below zero, and canStep has
    // ruled out n = 0.
    m_activeIndex = backwards ? (m_activeIndex + n - 1) % n : (m_activeIndex + 1) % n;
    emit changed();
}

}  // namespace tovrin
