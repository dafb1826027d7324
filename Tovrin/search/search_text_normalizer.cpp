#include "Tovrin/search/search_text_normalizer.h"

#include <QChar>
#include <QList>
#include <QString>

namespace tovrin {
namespace {

std::size_t utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

bool isMark(char32_t c) {
    const auto category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

std::string normalizedWord(const std::u32string& run) {
    const QString decomposed =
        QString::fromUcs4(run.data(), qsizetype(run.size())).normalized(QString::NormalizationForm_KD);
    std::u32string kept;
    kept.reserve(std::size_t(decomposed.size()));
    for (char32_t c : decomposed.toUcs4())
        if (!isMark(c)) kept.push_back(c);
    return QString::fromUcs4(kept.data(), qsizetype(kept.size())).toCaseFolded().toStdString();
}

}  // namespace

std::vector<SearchTextToken> SearchTextNormalizer::tokens(std::string_view text) {
    std::vector<SearchTextToken> tokens;
    const QString source = QString::fromUtf8(text.data(), qsizetype(text.size()));
    std::u32string run;
    std::size_t offset = 0, runBegin = 0;
    auto flush = [&] {
        if (run.empty()) return;
        std::string word = normalizedWord(run);
        if (!word.empty()) tokens.push_back({std::move(word), runBegin, offset});
        run.clear();
    };
    for (char32_t c : source.toUcs4()) {
        // Marks stay with the letter they follow.
        if (QChar::isLetterOrNumber(c) || (!run.empty() && isMark(c))) {
            if (run.empty()) runBegin = offset;
            run.push_back(c);
        } else {
            flush();
        }
        offset += utf8Length(c);
    }
    flush();
    return tokens;
}

}  // namespace tovrin
