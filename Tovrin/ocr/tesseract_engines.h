#pragma once
// Tesseract for the whole process: a pool of engines with the English
// language data (one TessBaseAPI serves one thread at a time), and the words
// of a picture with their boxes.
//
//   if (!ocr::isAvailable()) ...                    // no language data installed
//   auto page = ocr::recognizeWords(image, stop);   // none: no language, cancelled or failed
//   ocr::EngineLease engine = ocr::takeEngine();    // for callers that read the results themselves
//   if (engine) engine->SetPageSegMode(...);        // cleared and given back when the lease ends
//
// The language data is found where Tesseract looks (TESSDATA_PREFIX
// honoured). Any thread; the first call loads the data and blocks.

#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace tovrin::ocr {

inline constexpr const char* kLanguage = "eng";

// An engine out of the pool; empty when none can be made.
class EngineLease {
public:
    EngineLease() = default;
    explicit EngineLease(std::unique_ptr<tesseract::TessBaseAPI> engine);
    EngineLease(EngineLease&&) noexcept;
    EngineLease& operator=(EngineLease&&) noexcept;
    ~EngineLease();

    explicit operator bool() const { return bool(m_engine); }
    tesseract::TessBaseAPI* operator->() const { return m_engine.get(); }
    tesseract::TessBaseAPI* get() const { return m_engine.get(); }

private:
    void release();
    std::unique_ptr<tesseract::TessBaseAPI> m_engine;
};

EngineLease takeEngine();

// Whether an engine could be made: the language data is installed.
bool isAvailable();
// Why not, when it is not (for the diagnostic journal).
std::optional<std::string> unavailableReason();

struct Word {
    std::string text;
    QRect box;  // in the picture's pixels
    double confidence = 0;  // 0 to 1
    int block = 0, paragraph = 0, line = 0;  // counted from 0 over the page, in reading order
    friend bool operator==(const Word&, const Word&) = default;
};

struct Page {
    QSize imageSize;
    std::vector<Word> words;  // in reading order
};

// Automatic page segmentation; words without text are left out.
std::optional<Page> recognizeWords(const QImage& picture, std::stop_token stop = {});

}  // namespace tovrin::ocr
