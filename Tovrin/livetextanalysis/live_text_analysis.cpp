/*
 * Turns a picture, or a ready list of words, into a shared analysis that callers can only read.
 * Both ways in gather the words and, beside them, a list with the line number each word came with,
 * then end in buildLines. That step groups the words into lines and overwrites each word's own
 * line with an index into them. text relies on those indices to choose between a space and a line
 * break, so it gives sensible output only once buildLines has run.
 */
#include "Tovrin/livetextanalysis/live_text_analysis.h"

#include "Tovrin/ocr/tesseract_engines.h"

#include <algorithm>

namespace tovrin {

// Out-of-range ends are clamped and reversed ends swapped, so a backward selection works: with
// five words, text(9, 3) becomes 4 and 3, then 3 to 4.
QString LiveTextAnalysis::text(int first, int last) const {
    // Must precede the clamps: without words the upper bound would be -1, below the lower one,
    // which std::clamp does not allow.
    if (words.empty()) return {};
    first = std::clamp(first, 0, int(words.size()) - 1);
    last = std::clamp(last, 0, int(words.size()) - 1);
    if (first > last) std::swap(first, last);
    QString joined;
    for (int i = first; i <= last; ++i) {
        if (i > first) joined += words[size_t(i)].line == words[size_t(i - 1)].line ? QChar(' ') : QChar('\n');
        joined += words[size_t(i)].text;
    }
    return joined;
}

// Compares each word only with the one before it, so a number that returns later opens a new line:
// 4, 4, 7, 4 gives three lines, and the words get 0, 0, 1, 2. Both lists need an entry for each
// word.
void LiveTextAnalysis::buildLines(const std::vector<int>& lineOfWord, const std::vector<int>& blockOfWord) {
    lines.clear();
    for (size_t i = 0; i < words.size(); ++i) {
        if (i == 0 || lineOfWord[i] != lineOfWord[i - 1]) {
            // The count starts at 0 because the increment below also runs for a line's first word.
            lines.push_back({words[i].box, blockOfWord[i], int(i), 0});
        } else {
            lines.back().box = lines.back().box.united(words[i].box);
        }
        ++lines.back().wordCount;
        words[i].line = int(lines.size()) - 1;
    }
}

std::shared_ptr<const LiveTextAnalysis> LiveTextAnalysis::fromWords(QSize imageSize, std::vector<Word> words) {
    auto analysis = std::make_shared<LiveTextAnalysis>();
    analysis->imageSize = imageSize;
    std::vector<int> lineOfWord;
    // The incoming numbers are copied out first, since buildLines overwrites them in the words
    // while it still compares neighbours.
    for (const Word& word : words) lineOfWord.push_back(word.line);
    analysis->words = std::move(words);
    analysis->buildLines(lineOfWord, std::vector<int>(lineOfWord.size(), 0));
    return analysis;
}

bool isLiveTextSupported() { return ocr::isAvailable(); }

std::shared_ptr<const LiveTextAnalysis> analyzeImage(const QImage& image, std::stop_token stop) {
    if (image.isNull()) throw LiveTextAnalysisError("the picture is empty");
    if (!ocr::isAvailable())
        throw LiveTextAnalysisError(ocr::unavailableReason().value_or("Tesseract has no language data"));
    const std::optional<ocr::Page> page = ocr::recognizeWords(image, stop);
    // An empty result stands for both a stop and a failure; the token tells them apart.
    if (!page) throw LiveTextAnalysisError(stop.stop_requested() ? "the analysis was stopped" : "Tesseract failed");
    auto analysis = std::make_shared<LiveTextAnalysis>();
    analysis->imageSize = page->imageSize;
    std::vector<int> lineOfWord, blockOfWord;
    for (const ocr::Word& word : page->words) {
        // The line of 0 is a placeholder until buildLines sets the real index.
        analysis->words.push_back({QString::fromStdString(word.text), QRectF(word.box), word.confidence, 0});
        lineOfWord.push_back(word.line);
        blockOfWord.push_back(word.block);
    }
    analysis->buildLines(lineOfWord, blockOfWord);
    return analysis;
}

}  // namespace tovrin
