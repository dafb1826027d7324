#include "Tovrin/ocr/tesseract_engines.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace tovrin::ocr {
namespace {

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

Engine makeEngine() {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    api->SetVariable("debug_file", "/dev/null");  // Tesseract reports progress and warnings on stderr
    if (api->Init(nullptr, kLanguage) != 0) return nullptr;
    return api;
}

// Engines kept between passes: loading the language data costs more than a
// small picture's pass. The first engine is made in the constructor, so
// Tesseract's own cache of dictionaries, a static made on first load,
// outlives the pool and takes every engine back when the process ends.
class EnginePool {
public:
    EnginePool() {
        // Tesseract's recognizer runs OpenMP teams that spin while they wait;
        // beside the process's other work they slowed a pass ten-fold on a
        // loaded machine. One thread per pass, as Tesseract advises for
        // several instances at once.
        omp_set_max_active_levels(0);
        if (Engine first = makeEngine()) {
            m_idle.push_back(std::move(first));
        } else {
            m_available = false;  // no language data: later calls find none either
            const char* prefix = std::getenv("TESSDATA_PREFIX");
            m_reason = std::string("Tesseract found no \"") + kLanguage + "\" language data" +
                       (prefix ? std::string(" under TESSDATA_PREFIX ") + prefix : std::string());
        }
    }
    ~EnginePool() {
        for (auto& engine : m_idle) engine->End();
    }

    bool available() const { return m_available; }
    const std::optional<std::string>& reason() const { return m_reason; }

    Engine take() {
        std::lock_guard lock(m_lock);
        if (!m_available) return nullptr;
        if (m_idle.empty()) return makeEngine();
        Engine engine = std::move(m_idle.back());
        m_idle.pop_back();
        return engine;
    }
    void give(Engine engine) {
        std::lock_guard lock(m_lock);
        m_idle.push_back(std::move(engine));
    }

private:
    std::mutex m_lock;
    std::vector<Engine> m_idle;
    bool m_available = true;
    std::optional<std::string> m_reason;
};

EnginePool& pool() {
    static EnginePool engines;
    return engines;
}

}  // namespace

EngineLease::EngineLease(Engine engine) : m_engine(std::move(engine)) {}
EngineLease::EngineLease(EngineLease&& other) noexcept : m_engine(std::move(other.m_engine)) {}
EngineLease& EngineLease::operator=(EngineLease&& other) noexcept {
    if (this != &other) {
        release();
        m_engine = std::move(other.m_engine);
    }
    return *this;
}
EngineLease::~EngineLease() { release(); }

void EngineLease::release() {
    if (!m_engine) return;
    m_engine->Clear();
    pool().give(std::move(m_engine));
}

EngineLease takeEngine() { return EngineLease(pool().take()); }

bool isAvailable() { return pool().available(); }

std::optional<std::string> unavailableReason() { return pool().reason(); }

std::optional<Page> recognizeWords(const QImage& picture, std::stop_token stop) {
    if (picture.isNull()) return std::nullopt;
    EngineLease engine = takeEngine();
    if (!engine) return std::nullopt;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    engine->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    engine->SetSourceResolution(72);  // screen pixels; Tesseract guesses 70 and says so otherwise
    // Asked between words; a cancelled recognition fails.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel_this = &stop;
    monitor.cancel = [](void* token, int) { return static_cast<std::stop_token*>(token)->stop_requested(); };
    if (stop.stop_requested() || engine->Recognize(&monitor) != 0 || stop.stop_requested()) return std::nullopt;

    Page page;
    page.imageSize = picture.size();
    std::unique_ptr<tesseract::ResultIterator> it(engine->GetIterator());
    if (!it) return page;
    int block = -1, paragraph = -1, line = -1;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) ++block;
        if (it->IsAtBeginningOf(tesseract::RIL_PARA)) ++paragraph;
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) ++line;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!it->BoundingBox(tesseract::RIL_WORD, &x1, &y1, &x2, &y2)) continue;
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        if (!text) continue;
        std::string string(text.get());
        while (!string.empty() && (string.back() == '\n' || string.back() == ' ')) string.pop_back();
        if (string.empty()) continue;
        page.words.push_back({std::move(string), QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)),
                              it->Confidence(tesseract::RIL_WORD) / 100.0, std::max(block, 0),
                              std::max(paragraph, 0), std::max(line, 0)});
    } while (it->Next(tesseract::RIL_WORD));
    return page;  // the iterator goes before the lease clears the results it reads
}

}  // namespace tovrin::ocr
