#pragma once
// Find in the document a window shows: the query typed, the search, the
// matches with the active one, the one-line status, and where keyboard focus
// was when the bar opened. Native documents are searched as a Boolean query,
// paragraph by paragraph, off the main thread after 0.12 s of quiet; web
// documents and PDFs are searched literally by the web view's own find.
//
//   DocumentFindSession find;
//   find.setDocument("/Notes/a.md", DocumentRenderer::nativeMarkdown);   // binds find to the document
//   find.updateNativeText(&loaded);                                      // the text it searches
//   find.present();                                                      // the bar opens, its field takes focus
//   find.setQuery("alpha AND NOT beta");                                 // searched 0.12 s later
//   find.statusText()  -> "1 of 3"
//   find.setDocument(std::nullopt, std::nullopt);                        // no document viewer in front
//
// Main thread only. changed() is the one change signal.

#include "Tovrin/documentrendering/document_anchor.h"
#include "Tovrin/documentrendering/document_reading_stats.h"
#include "Tovrin/documentrendering/document_search_evaluation.h"
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/documentviewer/web_document_find_controller.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/observation/delay_timer.h"
#include "Tovrin/observation/keyed_task.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

// The windowing system's key window and keyboard focus, as the find session
// needs them; windows and views are QObjects held weakly by the session.
class DocumentFindResponders {
public:
    virtual ~DocumentFindResponders() = default;
    // The window that takes key presses, if any.
    virtual QObject* keyWindow() const = 0;
    // What has keyboard focus in window, if anything.
    virtual QObject* firstResponder(QObject* window) const = 0;
    // The window a view lies in now (nullptr when it lies in none); a
    // responder that is not a view gives itself.
    virtual QObject* windowOf(QObject* responder) const = 0;
    // Gives keyboard focus to responder, or to the window itself when none.
    virtual void makeFirstResponder(QObject* window, QObject* responder) = 0;
};

class DocumentFindSession : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{120};
    static constexpr qsizetype kMaximumQueryLength = 4096;  // UTF-16 code units, as typed

    struct Services {
        std::shared_ptr<DelayTimer> timers;       // the debounce's clock; precise timers unless given
        std::shared_ptr<TaskLauncher> launcher;   // the evaluation's thread; one of its own unless given
        std::shared_ptr<DocumentFindResponders> responders;  // none: focus is neither remembered nor restored
        std::shared_ptr<WebDocumentFindController> web;      // a new one unless given
    };
    DocumentFindSession();
    explicit DocumentFindSession(Services services);
    ~DocumentFindSession() override;

    const std::optional<std::filesystem::path>& documentURL() const { return m_documentURL; }
    const std::optional<DocumentRenderer>& renderer() const { return m_renderer; }

    // UTF-8. Every different value starts a new search (literal: hands it to the web find).
    const std::string& query() const { return m_query; }
    void setQuery(std::string query);

    bool isPresented() const { return m_isPresented; }
    // Grows with every present(); the find field takes focus when it changes.
    std::int64_t focusRequest() const { return m_focusRequest; }
    bool isLiteral() const { return m_isLiteral; }
    // UTF-16 offsets of the searched text, ascending.
    const std::vector<SearchQuerySourceRange>& ranges() const { return m_ranges; }
    const DocumentSearchEvaluation& evaluation() const { return m_evaluation; }
    // Waiting for the debounce or evaluating.
    bool isSearching() const { return m_isSearching; }
    std::size_t activeIndex() const { return m_activeIndex; }
    std::optional<SearchQuerySourceRange> activeRange() const;
    const std::optional<QString>& nativeText() const { return m_nativeText; }
    WebDocumentFindController& web() const { return *m_web; }
    // The window the bar was opened in while it is open (weakly held).
    QObject* returnWindow() const { return m_returnWindow; }

    bool canStep() const;
    QString statusText() const;
    bool statusIsError() const;

    // The same URL in the same mode (literal exactly for isolatedWeb) keeps
    // everything; anything else closes the bar without moving focus and
    // forgets the text, the query and the matches.
    void setDocument(std::optional<std::filesystem::path> documentURL, std::optional<DocumentRenderer> renderer);
    // The searchable text of the shown document (plain: its text; rich: its
    // plain string; structured: the raw text), or none. The same text again
    // changes nothing; a new one searches the current query again.
    void updateNativeText(const LoadedTextDocument* document);
    // Opens the bar, remembering the key window and its focus the first
    // time, and asks the field for focus every time.
    void present();
    // Closes the bar and clears the query and matches; with restoreFocus,
    // focus goes back to the remembered view when it is still in the
    // remembered window, else to that window itself.
    void dismiss(bool restoreFocus);
    // The next (or previous) match, wrapping at either end; literal: the web find's next.
    void step(bool backwards);

    // For a session made before the windows (the application state's): the
    // widgets' key window and focus from then on.
    void setResponders(std::shared_ptr<DocumentFindResponders> responders) {
        m_services.responders = std::move(responders);
    }
    const std::shared_ptr<DocumentFindResponders>& responders() const { return m_services.responders; }

    // How many evaluations have run to the end: for tests and the benchmark.
    std::int64_t evaluationCount() const { return m_evaluationCount; }

    // A literal query that reads like Boolean syntax: a straight or curly
    // double quote, or a word (letters only) that is "and", "or" or "not" in any case.
    static bool looksLikeQuerySyntax(const QString& query);

signals:
    void changed();

private:
    struct Capture {
        std::int64_t serial = 0;
        std::int64_t generation = 0;
        QString text;
        std::string query;
        friend bool operator==(const Capture& a, const Capture& b) { return a.serial == b.serial; }
    };

    bool queryTooLong() const { return m_queryLength > kMaximumQueryLength; }
    void queryDidChange(const std::string& previous);
    void startSearch();
    void loop();
    void afterDebounce(std::int64_t generation);
    void applyResult(const Capture& capture, DocumentSearchResult result);

    Services m_services;
    std::shared_ptr<WebDocumentFindController> m_web;
    std::optional<std::filesystem::path> m_documentURL;
    std::optional<DocumentRenderer> m_renderer;
    std::string m_query;
    qsizetype m_queryLength = 0;
    bool m_isPresented = false;
    std::int64_t m_focusRequest = 0;
    bool m_isLiteral = false;
    std::vector<SearchQuerySourceRange> m_ranges;
    DocumentSearchEvaluation m_evaluation = DocumentSearchEvaluation::empty();
    bool m_isSearching = false;
    std::size_t m_activeIndex = 0;
    std::optional<QString> m_nativeText;
    std::int64_t m_generation = 0;
    bool m_worker = false;
    std::stop_source m_sleep{std::nostopstate};
    std::int64_t m_serial = 0;
    std::int64_t m_evaluationCount = 0;
    std::unique_ptr<KeyedTask<Capture, DocumentSearchResult>> m_evaluate;
    QPointer<QObject> m_returnResponder;
    QPointer<QObject> m_returnWindow;
};

}  // namespace tovrin
