#pragma once
// A text-like document file made ready to show, without trusting it: only a
// regular file is read, never more than 8,388,608 bytes; the bytes are
// decoded by a fixed order of encodings (a UTF-16 byte-order mark, a UTF-16
// guess, UTF-8, Windows-1252, Latin-1); RTF is parsed by our own reader;
// JSON, JSON Lines, XML and delimited text get a bounded formatted rendering
// beside the raw text.
//
//   LoadedTextDocument::load(launcher, path, DocumentRenderer::nativeXML, {}, this,
//                            [this](TextDocumentLoadResult result) { show(result); });
//
//   auto result = LoadedTextDocument::read(path, DocumentRenderer::nativeText);  // blocking
//   if (!result) message(result.failure().description());
//
// Nothing here writes, fetches or runs anything, or follows a link other
// than the path's own final one.

#include "Tovrin/documentrendering/document_open_performance.h"
#include "Tovrin/documentrendering/document_preview_error.h"
#include "Tovrin/documentrendering/rich_text_document.h"
#include "Tovrin/files/document_kind.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace tovrin {

// The most bytes a document may have (8 MiB).
inline constexpr std::int64_t kTextDocumentSizeLimit = 8'388'608;

// The encoding that decoded a document's bytes.
enum class DocumentTextEncoding { utf16LittleEndian = 1, utf16BigEndian, utf8, windows1252, latin1 };

// "utf16LittleEndian", "utf16BigEndian", "utf8", "windows1252", "latin1".
const char* rawValue(DocumentTextEncoding encoding);

struct DecodedDocumentText {
    QString text;
    DocumentTextEncoding encoding = DocumentTextEncoding::utf8;
    friend bool operator==(const DecodedDocumentText&, const DecodedDocumentText&) = default;
};

// Why a load gave no document: one of ours, or the system's error of opening
// or reading the file (an errno in the generic category), passed on as the
// system reported it.
class DocumentLoadFailure {
public:
    DocumentLoadFailure(DocumentPreviewError error) : m_value(error) {}
    DocumentLoadFailure(std::error_code error) : m_value(error) {}

    const DocumentPreviewError* previewError() const { return std::get_if<DocumentPreviewError>(&m_value); }
    // Empty for a preview error.
    std::error_code systemError() const {
        const auto* error = std::get_if<std::error_code>(&m_value);
        return error ? *error : std::error_code();
    }
    // The preview error's message, or the system's text of its error.
    std::string description() const;

    friend bool operator==(const DocumentLoadFailure&, const DocumentLoadFailure&) = default;

private:
    std::variant<DocumentPreviewError, std::error_code> m_value;
};

struct TextDocumentLoad;

struct TextDocumentLoadOptions {
    // Refuse a cloud placeholder (notDownloaded) before anything else.
    bool checkCloudPlaceholder = false;
    // Where the "DocumentRead" and "DocumentFormat" intervals go.
    DocumentOpenPerformance performance = DocumentOpenPerformance::shared();
};

class LoadedTextDocument {
public:
    enum class Case { plain = 1, richText, structured };

    static LoadedTextDocument plain(QString text) { return LoadedTextDocument(Plain{std::move(text)}); }
    static LoadedTextDocument richText(RichTextDocument document) { return LoadedTextDocument(std::move(document)); }
    static LoadedTextDocument structured(QString raw, QString rendered) {
        return LoadedTextDocument(Structured{std::move(raw), std::move(rendered)});
    }

    Case kind() const { return static_cast<Case>(m_value.index() + 1); }
    // plain's text, or structured's raw text; empty for rich text.
    const QString& text() const;
    // structured's rendering; empty otherwise.
    const QString& rendered() const;
    // Only for richText.
    const RichTextDocument* richTextDocument() const { return std::get_if<RichTextDocument>(&m_value); }

    friend bool operator==(const LoadedTextDocument&, const LoadedTextDocument&) = default;

    using Options = TextDocumentLoadOptions;

    // Loads path as the renderer shows it, blocking: the regular-file and size
    // checks on the opened descriptor (a folder, FIFO, device or socket is
    // notARegularFile and is never read from), at most 8,388,609 bytes read,
    // then decoded and formatted. isolatedWeb documents are not loaded here:
    // rendererFailed. Any thread but the main one.
    static TextDocumentLoad read(const std::filesystem::path& path, DocumentRenderer renderer,
                                 const Options& options = {});

    using Completion = std::function<void(TextDocumentLoad)>;
    // The same on a task of the launcher (the cloud check on the calling
    // thread first); `done` runs on the main thread, and not when the
    // receiver (a main-thread object) is gone first. A started load runs to
    // completion whatever the caller does: one that no longer wants the
    // result drops it. Needs a QCoreApplication.
    static TaskHandle load(TaskLauncher& launcher, std::filesystem::path path, DocumentRenderer renderer, Options options,
                           QObject* receiver, Completion done);

    // The bytes as text, or nothing when they are not readable text: a
    // byte-order mark's UTF-16; else a UTF-16 guess from the zero bytes of
    // the first 1,024; else nothing when the first 8,192 hold a zero byte;
    // else UTF-8, Windows-1252 or Latin-1, the first that decodes. UTF-16
    // and UTF-8 are strict (an odd byte count, an unpaired surrogate or an
    // invalid sequence fails them); Latin-1 takes anything. A byte-order
    // mark is not kept. Pure; any thread.
    static std::optional<QString> decodeText(std::string_view bytes);
    static std::optional<DecodedDocumentText> decodeTextWithEncoding(std::string_view bytes);

private:
    struct Plain {
        QString text;
        friend bool operator==(const Plain&, const Plain&) = default;
    };
    struct Structured {
        QString raw;
        QString rendered;
        friend bool operator==(const Structured&, const Structured&) = default;
    };
    using Value = std::variant<Plain, RichTextDocument, Structured>;

    explicit LoadedTextDocument(Value value) : m_value(std::move(value)) {}

    Value m_value;
};

// What a load gives: the document with the encoding its text was decoded
// from (none for rich text), or why there is none.
struct TextDocumentLoad {
    TextDocumentLoad(LoadedTextDocument document, std::optional<DocumentTextEncoding> encoding)
        : result(Loaded{std::move(document), encoding}) {}
    TextDocumentLoad(DocumentLoadFailure failure) : result(std::move(failure)) {}
    TextDocumentLoad(DocumentPreviewError error) : result(DocumentLoadFailure(error)) {}

    bool ok() const { return result.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const LoadedTextDocument& document() const { return std::get<Loaded>(result).document; }
    std::optional<DocumentTextEncoding> encoding() const { return std::get<Loaded>(result).encoding; }
    // Only when !ok().
    const DocumentLoadFailure& failure() const { return std::get<DocumentLoadFailure>(result); }

    struct Loaded {
        LoadedTextDocument document;
        std::optional<DocumentTextEncoding> encoding;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    std::variant<Loaded, DocumentLoadFailure> result;

    friend bool operator==(const TextDocumentLoad&, const TextDocumentLoad&) = default;
};

}  // namespace tovrin
