#include "Tovrin/documentrendering/structured_document_formatter.h"

#include "Tovrin/jsonreindenter/json_text_reindenter.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <string>
#include <string_view>

namespace tovrin {
namespace {

constexpr std::string_view kJSONIndentUnit = "  ";

// The length of the line break starting at `at` in UTF-8 text, 0 when there
// is none: LF, VT, FF, CR (CR LF as one), NEL, LS, PS.
std::size_t jsonLinesBreakLength(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    if (c == '\r') return (at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
    if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) return 2;
    if (c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[at + 2]);
        if (last == 0xA8 || last == 0xA9) return 3;
    }
    return 0;
}

// The outline of an XML document, one event after another. Once it gives up
// it stays given up and the parse stops.
class NativeXMLFormatter {
public:
    bool isValid() const { return m_isValid; }
    QString result() const { return m_lines.join(u'\n'); }

    void giveUp() { m_isValid = false; }

    void startElement(QStringView name, const QXmlStreamAttributes& attributes) {
        if (m_depth >= StructuredDocumentFormatter::kXMLMaximumDepth ||
            m_lines.size() >= StructuredDocumentFormatter::kXMLMaximumLines) {
            giveUp();
            return;
        }
        flushText();
        std::vector<const QXmlStreamAttribute*> sorted;
        sorted.reserve(static_cast<std::size_t>(attributes.size()));
        for (const auto& attribute : attributes) sorted.push_back(&attribute);
        std::sort(sorted.begin(), sorted.end(), [](const QXmlStreamAttribute* a, const QXmlStreamAttribute* b) {
            return a->qualifiedName() < b->qualifiedName();
        });
        QString line = indent();
        line += u'<';
        line += name;
        for (const auto* attribute : sorted) {
            line += u' ';
            line += attribute->qualifiedName();
            line += u"=\"";
            line += attribute->value();
            line += u'"';
            // An element with more attributes than the output may hold stops here.
            if (m_characterCount + line.size() > StructuredDocumentFormatter::kXMLMaximumCharacters) {
                giveUp();
                return;
            }
        }
        line += u'>';
        appendLine(std::move(line));
        ++m_depth;
    }

    void endElement(QStringView name) {
        flushText();
        m_depth = std::max(0, m_depth - 1);
        QString line = indent();
        line += u"</";
        line += name;
        line += u'>';
        appendLine(std::move(line));
    }

    void characters(QStringView text) {
        if (m_text.size() + text.size() > StructuredDocumentFormatter::kXMLMaximumCharacters) {
            giveUp();
            return;
        }
        m_text += text;
    }

private:
    QString indent() const { return QString(2 * m_depth, u' '); }

    void appendLine(QString line) {
        if (m_lines.size() < StructuredDocumentFormatter::kXMLMaximumLines &&
            m_characterCount + line.size() <= StructuredDocumentFormatter::kXMLMaximumCharacters) {
            m_characterCount += line.size();
            m_lines.push_back(std::move(line));
        } else {
            giveUp();
        }
    }

    // Unchecked: the tag line that always follows a flush checks the limits.
    void flushText() {
        const QString trimmed = m_text.trimmed();
        if (!trimmed.isEmpty()) {
            m_lines.push_back(indent() + trimmed);
            m_characterCount += trimmed.size();
        }
        m_text.clear();
    }

    QStringList m_lines;
    int m_depth = 0;
    QString m_text;
    qsizetype m_characterCount = 0;
    bool m_isValid = true;
};

}  // namespace

std::size_t StructuredDocumentFormatter::formattedTextLimit(std::size_t rawBytes) {
    return rawBytes * 4 + (std::size_t{1} << 20);
}

std::optional<QString> StructuredDocumentFormatter::json(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view raw(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    const auto laidOut = reindentJSONText(raw, kJSONIndentUnit, formattedTextLimit(raw.size()));
    if (!laidOut) return std::nullopt;
    return QString::fromUtf8(laidOut->data(), static_cast<qsizetype>(laidOut->size()));
}

std::optional<QString> StructuredDocumentFormatter::jsonLines(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view raw(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    const std::size_t limit = formattedTextLimit(raw.size());

    std::string output;
    std::size_t record = 0;
    std::size_t lineStart = 0;
    std::size_t at = 0;
    // One record: its heading, then its re-indented JSON within what the
    // limit leaves; false when it is not JSON or the total would pass the limit.
    auto appendRecord = [&](std::string_view line) {
        if (line.empty()) return true;
        std::string heading = (record == 0 ? "" : "\n\n");
        heading += "Record " + std::to_string(++record) + "\n";
        if (output.size() + heading.size() > limit) return false;
        const auto laidOut = reindentJSONText(line, kJSONIndentUnit, limit - output.size() - heading.size());
        if (!laidOut) return false;
        output += heading;
        output += *laidOut;
        return true;
    };
    while (at < raw.size()) {
        const std::size_t breakLength = jsonLinesBreakLength(raw, at);
        if (breakLength == 0) {
            ++at;
            continue;
        }
        if (!appendRecord(raw.substr(lineStart, at - lineStart))) return std::nullopt;
        at += breakLength;
        lineStart = at;
    }
    if (!appendRecord(raw.substr(lineStart))) return std::nullopt;
    return QString::fromUtf8(output.data(), static_cast<qsizetype>(output.size()));
}

std::optional<QString> StructuredDocumentFormatter::xml(const QString& text) {
    // A reader over a QString reads its characters as they are: an encoding
    // the declaration names is not applied to text already decoded.
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    NativeXMLFormatter formatter;
    while (formatter.isValid() && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            formatter.startElement(reader.qualifiedName(), reader.attributes());
            break;
        case QXmlStreamReader::EndElement:
            formatter.endElement(reader.qualifiedName());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA()) formatter.characters(reader.text());
            break;
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty()) formatter.giveUp();
            break;
        // An entity the reader left unresolved is one of an external subset.
        case QXmlStreamReader::EntityReference:
            formatter.giveUp();
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || !formatter.isValid()) return std::nullopt;
    return formatter.result();
}

}  // namespace tovrin
