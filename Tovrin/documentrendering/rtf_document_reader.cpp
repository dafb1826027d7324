/*
 * Turns RTF bytes into a QTextDocument in one forward pass, or gives null when the signature, the
 * group nesting or an escape is broken. The main loop keeps a stack of group states and sends each
 * text byte through the code page table of the current font to character(), which gathers
 * characters of one format until flush() writes them as one run. The font and colour tables are
 * filled on the way and looked up only at a flush, so they have to stand in the file before the
 * text that uses them.
 */
#include "Tovrin/documentrendering/rtf_document_reader.h"

#include "Tovrin/documentrendering/detail/single_byte_code_pages.h"

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovrin {
namespace {

// Where the characters of a group go: into the document, nowhere, into the name of the font entry
// being read, or, for a colour table, only as the ";" that ends an entry.
enum class RTFDestination { body = 1, skipped, fontTable, colourTable };

// What a control word does; the words not listed do nothing.
enum class RTFWord {
    skippedDestination = 1,
    fontTable,
    colourTable,
    ansi,
    mac,
    pc,
    pca,
    ansiCodePage,
    defaultFont,
    paragraph,
    line,
    tab,
    bold,
    italic,
    underline,
    underlineNone,
    strike,
    fontSize,
    font,
    fontCharset,
    foreground,
    plain,
    unicode,
    unicodeSkip,
    binary,
    red,
    green,
    blue,
    symbol,  // a word that stands for one character
};

struct RTFWordEntry {
    RTFWord word;
    char16_t character = 0;  // for symbol
};

// Built once on first use and shared by all parsers. The keys are views of string literals, which
// live as long as the program, so no key dangles.
const std::unordered_map<std::string_view, RTFWordEntry>& rtfWords() {
    static const std::unordered_map<std::string_view, RTFWordEntry> words = [] {
        std::unordered_map<std::string_view, RTFWordEntry> table;
        // Destinations without body text. Fields keep their \fldrslt.
        for (const char* name :
             {"pict", "object", "objdata", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
              "footerf", "footnote", "annotation", "info", "stylesheet", "listtable", "listoverridetable", "rsidtbl",
              "revtbl", "filetbl", "generator", "xmlnstbl", "fldinst", "themedata", "colorschememapping", "datastore",
              "latentstyles", "nonshppict", "shp", "shpinst", "bkmkstart", "bkmkend", "template", "userprops",
              "docvar", "private", "pn", "txe", "xe", "tc", "atnid", "atnauthor", "pgdsctbl", "mmathPr", "fchars",
              "lchars", "pntxta", "pntxtb"})
            table.emplace(name, RTFWordEntry{RTFWord::skippedDestination});
        // Table rows are flattened to text: \cell gives a tab and \row ends the paragraph, so
        // "a\cell b\cell\row" becomes "a", tab, "b", tab and a new paragraph. The underline
        // variants all end as one plain underline.
        const std::pair<const char*, RTFWord> plainWords[] = {
            {"fonttbl", RTFWord::fontTable},   {"colortbl", RTFWord::colourTable}, {"ansi", RTFWord::ansi},
            {"mac", RTFWord::mac},             {"pc", RTFWord::pc},                {"pca", RTFWord::pca},
            {"ansicpg", RTFWord::ansiCodePage}, {"deff", RTFWord::defaultFont},    {"par", RTFWord::paragraph},
            {"sect", RTFWord::paragraph},      {"page", RTFWord::paragraph},       {"row", RTFWord::paragraph},
            {"line", RTFWord::line},           {"tab", RTFWord::tab},              {"cell", RTFWord::tab},
            {"b", RTFWord::bold},              {"i", RTFWord::italic},             {"ul", RTFWord::underline},
            {"uld", RTFWord::underline},       {"uldb", RTFWord::underline},       {"uldash", RTFWord::underline},
            {"ulw", RTFWord::underline},       {"ulwave", RTFWord::underline},     {"ulth", RTFWord::underline},
            {"ulnone", RTFWord::underlineNone}, {"strike", RTFWord::strike},       {"striked", RTFWord::strike},
            {"fs", RTFWord::fontSize},         {"f", RTFWord::font},               {"fcharset", RTFWord::fontCharset},
            {"cf", RTFWord::foreground},       {"plain", RTFWord::plain},          {"u", RTFWord::unicode},
            {"uc", RTFWord::unicodeSkip},      {"bin", RTFWord::binary},           {"red", RTFWord::red},
            {"green", RTFWord::green},         {"blue", RTFWord::blue},
        };
        for (const auto& [name, word] : plainWords) table.emplace(name, RTFWordEntry{word});
        const std::pair<const char*, char16_t> symbols[] = {
            {"emdash", u'\u2014'},  {"endash", u'\u2013'},    {"bullet", u'\u2022'},    {"lquote", u'\u2018'},
            {"rquote", u'\u2019'},  {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'},
            {"enspace", u'\u2002'}, {"qmspace", u'\u2005'},   {"zwj", u'\u200D'},       {"zwnj", u'\u200C'},
        };
        for (const auto& [name, character] : symbols) table.emplace(name, RTFWordEntry{RTFWord::symbol, character});
        return table;
    }();
    return words;
}

// The Windows code page of a font table's \fcharset; nullopt for the
// document's own (ANSI, default, symbol and unknown sets).
std::optional<int> codePageOfCharset(int charset) {
    // For example, \fcharset204 makes the font's bytes read through table 1251, whatever \ansicpg
    // said. A set that isn't listed leaves the font without a code page, and currentTable() then
    // falls back to the document's.
    switch (charset) {
    case 77: return 10000;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return std::nullopt;
    }
}

// The character format as plain numbers, compared at every character to find where a run ends.
// Font and colour are indices into the tables and are resolved only when the run is written.
struct RTFCharacterState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int halfPoints = 0;  // 0: the viewer's size
    int font = -1;       // -1: no font
    int colour = 0;      // 0: the viewer's colour

    friend bool operator==(const RTFCharacterState&, const RTFCharacterState&) = default;
};

struct RTFGroupState {
    RTFCharacterState character;
    RTFDestination destination = RTFDestination::body;
    int unicodeSkip = 1;
};

struct RTFFont {
    QString name;
    std::optional<int> codePage;
};

// The number after a control word. A missing number and a written 0 must stay apart, because \b
// turns bold on and \b0 turns it off.
struct RTFParameter {
    bool present = false;
    bool overflow = false;  // more than a 32-bit signed number
    std::int64_t value = 0;
};

// Font names longer than this are cut; no font family is that long.
constexpr qsizetype kMaximumFontNameLength = 256;

// Good for one run: run() moves the document out, and the position, the tables and the group stack
// are never reset.
class RTFParser {
public:
    explicit RTFParser(std::string_view bytes) : m_bytes(bytes), m_documentTable(detail::codePageTable(1252)) {}

    std::unique_ptr<QTextDocument> run() {
        // The signature has to be the very first bytes; even a space before it gives null. It also
        // guarantees that the loop opens a group before it meets any text, so group() has a state
        // to return.
        if (!m_bytes.starts_with("{\\rtf")) return nullptr;
        m_document = std::make_unique<QTextDocument>();
        m_document->setUndoRedoEnabled(false);
        m_cursor = QTextCursor(m_document.get());
        // One edit block for the whole document: outside one, every insert
        // lays out its paragraph again to place the cursor, which makes many
        // format runs in one paragraph cost their square.
        m_cursor.beginEditBlock();
        m_groups.reserve(64);

        const std::size_t n = m_bytes.size();
        while (m_at < n) {
            const char c = m_bytes[m_at];
            if (c == '{') {
                ++m_at;
                m_skipCharacters = 0;
                // Checked before the push, so exactly kMaximumGroupDepth open groups are accepted
                // and one more gives up the whole file.
                if (m_groups.size() >= static_cast<std::size_t>(RTFDocumentReader::kMaximumGroupDepth)) return nullptr;
                // In "{\b a{\b0 b}c}" the inner group starts as a copy with bold on and turns it
                // off for "b"; after its brace the parent's state is on top again and "c" is bold.
                m_groups.push_back(m_groups.empty() ? RTFGroupState{} : m_groups.back());
            } else if (c == '}') {
                ++m_at;
                m_skipCharacters = 0;
                closeGroup();
                if (m_groups.empty()) break;  // the document's group: what follows it is not read
            } else if (c == '\\') {
                if (!controlSequence()) return nullptr;
            } else if (c == '\r' || c == '\n') {
                // Raw line ends only break up the source. They show nothing and don't count as
                // fallback characters either.
                ++m_at;
            } else {
                ++m_at;
                if (m_skipCharacters > 0) {
                    --m_skipCharacters;
                    continue;
                }
                textByte(static_cast<unsigned char>(c));
            }
        }
        // The bytes ended inside an open group, so the file is cut short; the text read so far is
        // given up with it.
        if (!m_groups.empty()) return nullptr;
        // The last run has no format change or paragraph after it to write it out; without this
        // call the final characters would be missing.
        flush();
        m_cursor.endEditBlock();
        // The cursor lets go of the document before the document changes thread and owner.
        m_cursor = QTextCursor();
        // Made here, shown elsewhere: no thread owns it until one pulls it.
        m_document->moveToThread(nullptr);
        return std::move(m_document);
    }

private:
    RTFGroupState& group() { return m_groups.back(); }

    void closeGroup() {
        const RTFGroupState closed = m_groups.back();
        // A font entry without its closing ";" still ends here, with its group.
        if (closed.destination == RTFDestination::fontTable) finishFontName();
        m_groups.pop_back();
    }

    // After the backslash. False for a damaged file.
    bool controlSequence() {
        const std::size_t n = m_bytes.size();
        ++m_at;
        if (m_at >= n) return false;
        const char c = m_bytes[m_at];
        // Letters start a control word. Anything else is an escape of a single character, which is
        // why only that branch steps over it below.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return controlWord();
        ++m_at;
        if (c == '\'') {
            const int high = m_at < n ? hexValue(m_bytes[m_at]) : -1;
            const int low = m_at + 1 < n ? hexValue(m_bytes[m_at + 1]) : -1;
            // Only the backslash and the apostrophe have been consumed at this point, so whatever
            // follows them is read again as ordinary input.
            if (high < 0 || low < 0) return true;  // a lone \' shows nothing
            m_at += 2;
            // A \'hh counts as one fallback character, not four. The test comes after both digits
            // are consumed, as they would show up as text otherwise.
            if (m_skipCharacters > 0) {
                --m_skipCharacters;
                return true;
            }
            textByte(static_cast<unsigned char>(high * 16 + low));
            return true;
        }
        if (m_skipCharacters > 0) {
            --m_skipCharacters;
            return true;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            literal(static_cast<unsigned char>(c));
            break;
        case '~': character(u'\u00A0'); break;
        case '_': character(u'\u2011'); break;
        // Marks the rest of the group as skipped. The table words below leave a skipped group as
        // it is, so "{\*\fonttbl ...}" fills no font table.
        case '*': group().destination = RTFDestination::skipped; break;
        case '\r':
        case '\n': paragraph(); break;
        default: break;  // \- (an optional hyphen), \:, \| and others show nothing
        }
        return true;
    }

    bool controlWord() {
        const std::size_t n = m_bytes.size();
        const std::size_t start = m_at;
        while (m_at < n && ((m_bytes[m_at] >= 'a' && m_bytes[m_at] <= 'z') || (m_bytes[m_at] >= 'A' && m_bytes[m_at] <= 'Z')))
            ++m_at;
        const std::string_view name = m_bytes.substr(start, m_at - start);
        RTFParameter parameter;
        bool negative = false;
        // The hyphen is a sign only with a digit behind it; in "\b-x" it stays in the input and
        // shows as text.
        if (m_at + 1 < n && m_bytes[m_at] == '-' && m_bytes[m_at + 1] >= '0' && m_bytes[m_at + 1] <= '9') {
            negative = true;
            ++m_at;
        }
        while (m_at < n && m_bytes[m_at] >= '0' && m_bytes[m_at] <= '9') {
            parameter.present = true;
            // Once the value passes the 32-bit limit it is no longer multiplied, so the 64-bit
            // number can't overflow however many digits follow. The digits are still consumed, or
            // they would appear as text.
            if (!parameter.overflow) {
                parameter.value = parameter.value * 10 + (m_bytes[m_at] - '0');
                if (parameter.value > std::numeric_limits<std::int32_t>::max()) parameter.overflow = true;
            }
            ++m_at;
        }
        if (negative) parameter.value = -parameter.value;
        // One space after a control word is its delimiter and shows nothing; a second one is text.
        // "\fs24 Hi" gives the word "fs", the value 24 and the text "Hi".
        if (m_at < n && m_bytes[m_at] == ' ') ++m_at;

        const auto& words = rtfWords();
        const auto found = words.find(name);
        // \bin's bytes are skipped even among fallback characters.
        if (found != words.end() && found->second.word == RTFWord::binary) {
            // A negative length, or one past the end of the bytes, makes the file damaged. A \bin
            // without a number has the value 0 and skips nothing.
            if (parameter.overflow || parameter.value < 0 ||
                static_cast<std::uint64_t>(parameter.value) > n - m_at)
                return false;
            m_at += static_cast<std::size_t>(parameter.value);
            if (m_skipCharacters > 0) --m_skipCharacters;
            return true;
        }
        // A whole control word counts as one fallback character and has no effect. This comes
        // after its number and space are consumed, so no part of it is left behind as text.
        if (m_skipCharacters > 0) {
            --m_skipCharacters;
            return true;
        }
        // Unknown words are passed over and their group's text is still read. A number that
        // overflowed drops its word as well, so word() can narrow the value to int without losing
        // anything.
        if (found == words.end() || parameter.overflow) return true;
        word(found->second, parameter);
        return true;
    }

    void word(const RTFWordEntry& entry, const RTFParameter& parameter) {
        RTFGroupState& state = group();
        // Switches are on without a number or with any number but 0: \b and \b1 turn bold on, \b0
        // turns it off.
        const bool on = !parameter.present || parameter.value != 0;
        const int value = static_cast<int>(parameter.value);
        switch (entry.word) {
        case RTFWord::skippedDestination: state.destination = RTFDestination::skipped; break;
        case RTFWord::fontTable:
            // A skipped group stays skipped, so a table nested in one can't start collecting
            // again.
            if (state.destination != RTFDestination::skipped) state.destination = RTFDestination::fontTable;
            break;
        case RTFWord::colourTable:
            if (state.destination != RTFDestination::skipped) {
                state.destination = RTFDestination::colourTable;
                // Clears components left by a \red, \green or \blue seen earlier, which would
                // otherwise colour the table's first entry.
                m_colour = {};
            }
            break;
        case RTFWord::ansi: setDocumentCodePage(1252); break;
        case RTFWord::mac: setDocumentCodePage(10000); break;
        case RTFWord::pc: setDocumentCodePage(437); break;
        case RTFWord::pca: setDocumentCodePage(850); break;
        case RTFWord::ansiCodePage:
            if (parameter.present) setDocumentCodePage(value);
            break;
        case RTFWord::defaultFont:
            if (parameter.present) m_defaultFont = value;
            break;
        case RTFWord::paragraph:
            if (state.destination == RTFDestination::body) paragraph();
            break;
        case RTFWord::line: character(QChar::LineSeparator); break;
        case RTFWord::tab: character(u'\t'); break;
        case RTFWord::bold: state.character.bold = on; break;
        case RTFWord::italic: state.character.italic = on; break;
        case RTFWord::underline: state.character.underline = on; break;
        case RTFWord::underlineNone: state.character.underline = false; break;
        case RTFWord::strike: state.character.strike = on; break;
        case RTFWord::fontSize:
            // Half points; 0 or less is the viewer's size, and no font is larger than 1,638 points.
            state.character.halfPoints = parameter.present && value > 0 ? std::min(value, 3276) : 0;
            break;
        case RTFWord::font:
            if (!parameter.present) break;
            // The same word has two uses: inside the font table it opens the entry of that number,
            // and elsewhere it picks the font of the text that follows.
            if (state.destination == RTFDestination::fontTable) {
                finishFontName();
                m_fontEntry = value;
                m_fonts[value];
            } else {
                state.character.font = value;
            }
            break;
        case RTFWord::fontCharset:
            if (state.destination == RTFDestination::fontTable && m_fontEntry && parameter.present)
                m_fonts[*m_fontEntry].codePage = codePageOfCharset(value);
            break;
        case RTFWord::foreground: state.character.colour = parameter.present ? value : 0; break;
        case RTFWord::plain: state.character = RTFCharacterState{}; break;
        case RTFWord::unicode:
            if (!parameter.present) break;
            unicodeCharacter(parameter.value);
            m_skipCharacters = state.unicodeSkip;
            break;
        case RTFWord::unicodeSkip: state.unicodeSkip = parameter.present ? std::max(0, value) : 1; break;
        case RTFWord::red: m_colour.red = clampComponent(value); m_colour.set = true; break;
        case RTFWord::green: m_colour.green = clampComponent(value); m_colour.set = true; break;
        case RTFWord::blue: m_colour.blue = clampComponent(value); m_colour.set = true; break;
        case RTFWord::symbol: character(entry.character); break;
        case RTFWord::binary: break;  // handled before
        }
    }

    static int clampComponent(int value) { return std::clamp(value, 0, 255); }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The member holds a table of its own rather than a reference, so a later change of code page
    // simply replaces it.
    void setDocumentCodePage(int codePage) { m_documentTable = table(codePage); }

    const detail::CodePageTable& table(int codePage) {
        // Each code page is looked up once per document and kept. References to map entries stay
        // valid when others are added, so returning one is sound.
        auto found = m_tables.find(codePage);
        if (found == m_tables.end()) found = m_tables.emplace(codePage, detail::codePageTable(codePage)).first;
        return found->second;
    }

    // The font of text without a \f of its own is the table's default.
    int fontOf(const RTFCharacterState& state) const { return state.font >= 0 ? state.font : m_defaultFont; }

    // The code page of the current font, else the document's.
    const detail::CodePageTable& currentTable() {
        // A font with a \fcharset code page decides how its bytes read, so a \f in the middle of a
        // paragraph can change the meaning of the bytes after it. This runs for every body byte
        // and therefore always sees the current group.
        const int font = fontOf(group().character);
        if (font >= 0) {
            const auto found = m_fonts.find(font);
            if (found != m_fonts.end() && found->second.codePage) return table(*found->second.codePage);
        }
        return m_documentTable;
    }

    // A byte of text (plain or \'hh) in the current destination.
    void textByte(unsigned char byte) {
        switch (group().destination) {
        case RTFDestination::body:
            character(currentTable()[byte]);
            break;
        case RTFDestination::fontTable:
            if (byte == ';')
                finishFontName();
            else if (m_fontEntry)
                appendFontName(m_documentTable[byte]);
            break;
        case RTFDestination::colourTable:
            // Only the ";" matters here; the components come from control words. In
            // "{\colortbl;\red255\green0\blue0;}" the first ";" adds an entry without a colour at
            // index 0 and the second adds red at index 1, which \cf1 then selects.
            if (byte == ';') {
                m_colours.push_back(m_colour.set ? std::optional<QColor>(QColor(m_colour.red, m_colour.green, m_colour.blue))
                                                 : std::nullopt);
                m_colour = {};
            }
            break;
        case RTFDestination::skipped:
            break;
        }
    }

    // An escaped backslash or brace: the character itself in any destination.
    void literal(unsigned char byte) {
        // Bypasses the code page tables, as the character is already known to be a backslash or a
        // brace.
        if (group().destination == RTFDestination::body)
            character(byte);
        else if (group().destination == RTFDestination::fontTable && m_fontEntry)
            appendFontName(byte);
    }

    void unicodeCharacter(std::int64_t value) {
        // Written as signed 16-bit numbers: -1 is U+FFFF.
        if (value < 0) value += 65536;
        // -10179 becomes 55357, or 0xD83D, the first half of a surrogate pair. A number still
        // outside 16 bits, such as 70000, becomes the replacement character.
        const char16_t unit = (value < 0 || value > 0xFFFF) ? u'\uFFFD' : static_cast<char16_t>(value);
        if (group().destination == RTFDestination::body)
            character(unit);
        else if (group().destination == RTFDestination::fontTable && m_fontEntry)
            appendFontName(unit);
    }

    void appendFontName(char16_t c) {
        QString& name = m_fonts[*m_fontEntry].name;
        // Characters past the limit are dropped while the entry itself reads on to its ";", so a
        // runaway name costs no more memory than a long one.
        if (name.size() < kMaximumFontNameLength && c >= 0x20) name += QChar(c);
    }

    void finishFontName() {
        // Can be called twice for one entry, at its ";" and again when the group closes; the
        // second call finds no open entry and does nothing.
        if (!m_fontEntry) return;
        auto& font = m_fonts[*m_fontEntry];
        font.name = font.name.trimmed();
        m_fontEntry.reset();
    }

    // One character of body text in the current format. Controls other than
    // the tab show nothing.
    void character(char16_t c) {
        // Word handlers such as \tab and \emdash call this in any destination, so this test is
        // what keeps their characters out of the document in skipped groups and tables.
        if (group().destination != RTFDestination::body) return;
        if ((c < 0x20 && c != u'\t') || c == 0x7F) return;
        const RTFCharacterState& state = group().character;
        // Compares formats rather than watching for changes, so "{\b}" in the middle of a word
        // doesn't split the run: bold is gone again before the next character arrives.
        if (!m_pending.isEmpty() && !(state == m_pendingState)) flush();
        if (m_pending.isEmpty()) m_pendingState = state;
        m_pending += QChar(c);
    }

    void paragraph() {
        // The gathered text belongs to the paragraph that ends here, so it has to be inserted
        // before the new block.
        flush();
        m_cursor.insertBlock();
    }

    void flush() {
        if (m_pending.isEmpty()) return;
        // \u pairs make surrogate pairs; a half of one alone is replaced.
        const qsizetype n = m_pending.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = m_pending[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(m_pending[i + 1].unicode())) {
                ++i;
            } else if (QChar::isSurrogate(c)) {
                m_pending[i] = QChar(0xFFFD);
            }
        }
        m_cursor.insertText(m_pending, format(m_pendingState));
        m_pending.clear();
    }

    QTextCharFormat format(const RTFCharacterState& state) {
        QTextCharFormat format;
        if (state.bold) format.setFontWeight(QFont::Bold);
        if (state.italic) format.setFontItalic(true);
        if (state.underline) format.setFontUnderline(true);
        if (state.strike) format.setFontStrikeOut(true);
        // \fs23 gives 11.5 points. For 0 the size stays unset, which leaves it to the viewer.
        if (state.halfPoints > 0) format.setFontPointSize(state.halfPoints / 2.0);
        // A font number missing from the table, or an entry with an empty name, sets no family,
        // and the text keeps the viewer's font.
        if (const int font = fontOf(state); font >= 0) {
            const auto found = m_fonts.find(font);
            if (found != m_fonts.end() && !found->second.name.isEmpty())
                format.setFontFamilies(QStringList{found->second.name});
        }
        // An index past the end of the table or an entry without components leaves the foreground
        // unset. Index 0 is passed over even when the table gives it a colour.
        if (state.colour > 0 && static_cast<std::size_t>(state.colour) < m_colours.size() &&
            m_colours[static_cast<std::size_t>(state.colour)])
            format.setForeground(*m_colours[static_cast<std::size_t>(state.colour)]);
        return format;
    }

    struct ColourEntry {
        int red = 0;
        int green = 0;
        int blue = 0;
        // Tells an entry with components from an empty one, since a black entry also has three
        // zeros.
        bool set = false;
    };

    // A view of the caller's bytes, which have to stay alive until run() returns.
    std::string_view m_bytes;
    std::size_t m_at = 0;
    std::vector<RTFGroupState> m_groups;
    int m_skipCharacters = 0;  // \uN fallback characters still to skip

    detail::CodePageTable m_documentTable;
    std::map<int, detail::CodePageTable> m_tables;
    std::map<int, RTFFont> m_fonts;
    std::optional<int> m_fontEntry;  // the font table entry being read
    int m_defaultFont = -1;
    std::vector<std::optional<QColor>> m_colours;
    ColourEntry m_colour;

    std::unique_ptr<QTextDocument> m_document;
    // Declared after the document, so when a damaged file ends the parse early the cursor is
    // destroyed first.
    QTextCursor m_cursor;
    QString m_pending;
    // The format shared by all of m_pending; it means nothing while that is empty.
    RTFCharacterState m_pendingState;
};

}  // namespace

// Each call has a parser of its own, so calls share only the constant word table.
std::unique_ptr<QTextDocument> RTFDocumentReader::read(std::string_view bytes) { return RTFParser(bytes).run(); }

}  // namespace tovrin
