#pragma once
// What Live Text finds in a picture: its words with boxes in reading order,
// the lines they make, and the picture's size, all in the picture's pixels.
//
//   auto analysis = analyzeImage(image, stop);   // throws LiveTextAnalysisError
//   analysis->text(0, 2);                        // "Hello world" (a line break between lines)
//
// Blocking; any thread (each pass takes its own engine from the pool).

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <stdexcept>
#include <stop_token>
#include <vector>

namespace tovrin {

struct LiveTextAnalysis {
    struct Word {
        QString text;
        QRectF box;
        double confidence = 0;  // 0 to 1
        int line = 0;  // index into lines
    };
    struct Line {
        QRectF box;  // the union of its words' boxes
        int block = 0;
        int firstWord = 0, wordCount = 0;
    };
    QSize imageSize;
    std::vector<Word> words;
    std::vector<Line> lines;

    // The words first to last (inclusive, clamped), joined by spaces within a
    // line and by line breaks between lines.
    QString text(int first, int last) const;
    // Lines made of consecutive words that share a line number.
    void buildLines(const std::vector<int>& lineOfWord, const std::vector<int>& blockOfWord);
    // An analysis of words whose line fields number their lines (all in block 0).
    static std::shared_ptr<const LiveTextAnalysis> fromWords(QSize imageSize, std::vector<Word> words);
};

class LiveTextAnalysisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether analyzeImage can run: Tesseract has its language data. Blocks the
// first time.
bool isLiveTextSupported();

// Throws LiveTextAnalysisError (no language data, an empty picture, a
// recognition that failed or was stopped).
std::shared_ptr<const LiveTextAnalysis> analyzeImage(const QImage& image, std::stop_token stop = {});

}  // namespace tovrin
