#include "Tovrin/visualsearch/upright/upright_observers.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tovrin::UprightEstimator {
namespace {

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

Engine makeEngine() {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    api->SetVariable("debug_file", "/dev/null");  // Tesseract reports progress and warnings on stderr
    if (api->Init(nullptr, kTesseractLanguage) != 0) return nullptr;
    api->SetPageSegMode(tesseract::PSM_AUTO_OSD);
    return api;
}

// Engines kept between passes: loading the language data costs more than a
// small picture's pass, and one TessBaseAPI serves one thread at a time.
// The first engine is made in the constructor, so Tesseract's own cache of
// dictionaries, a static made on first load, outlives the pool and takes
// every engine back when the process ends.
class EnginePool {
public:
    EnginePool() {
        // Tesseract's recognizer runs OpenMP teams that spin while they wait;
        // beside the process's other work (and the second pass the gate lets
        // in) they slowed a pass ten-fold on a loaded machine. One thread per
        // pass, as Tesseract advises for several instances at once.
        omp_set_max_active_levels(0);
        if (Engine first = makeEngine())
            m_idle.push_back(std::move(first));
        else
            m_available = false;  // no language data: later calls find none either
    }
    ~EnginePool() {
        for (auto& engine : m_idle) engine->End();
    }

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
};

EnginePool& pool() {
    static EnginePool engines;
    return engines;
}

}  // namespace

std::vector<TextLineObservation> observeTextLines(const QImage& picture, std::stop_token stop) {
    std::vector<TextLineObservation> lines;
    if (picture.isNull()) return lines;
    Engine engine = pool().take();
    if (!engine) return lines;
    tesseract::TessBaseAPI* api = engine.get();

    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const double width = grey.width();
    const double height = grey.height();
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api->SetSourceResolution(72);  // a screen-sized copy; Tesseract guesses 70 and says so otherwise
    // Asked between words; a cancelled recognition fails and gives no lines.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel_this = &stop;
    monitor.cancel = [](void* token, int) { return static_cast<std::stop_token*>(token)->stop_requested(); };
    if (stop.stop_requested() || api->Recognize(&monitor) != 0) {
        api->Clear();
        pool().give(std::move(engine));
        return lines;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (!it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2)) continue;
            TextLineObservation line;
            // Picture coordinates (origin top left, y down) to normalised ones (origin lower left, y up).
            line.topLeft = {x1 / width, 1.0 - y1 / height};
            line.topRight = {x2 / width, 1.0 - y2 / height};
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (text && *text.get()) {
                std::string string(text.get());
                while (!string.empty() && (string.back() == '\n' || string.back() == ' ')) string.pop_back();
                line.topCandidate = TextCandidate{std::move(string), it->Confidence(tesseract::RIL_TEXTLINE) / 100.0};
            }
            lines.push_back(std::move(line));
        } while (it->Next(tesseract::RIL_TEXTLINE));
        it.reset();  // it reads the page results Clear frees
    }
    api->Clear();
    pool().give(std::move(engine));
    return lines;
}

}  // namespace tovrin::UprightEstimator
