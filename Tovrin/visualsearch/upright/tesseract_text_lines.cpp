#include "Tovrin/visualsearch/upright/upright_observers.h"

#include "Tovrin/ocr/tesseract_engines.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <vector>

namespace tovrin::UprightEstimator {

std::vector<TextLineObservation> observeTextLines(const QImage& picture, std::stop_token stop) {
    std::vector<TextLineObservation> lines;
    if (picture.isNull()) return lines;
    ocr::EngineLease engine = ocr::takeEngine();
    if (!engine) return lines;
    tesseract::TessBaseAPI* api = engine.get();
    api->SetPageSegMode(tesseract::PSM_AUTO_OSD);

    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const double width = grey.width();
    const double height = grey.height();
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api->SetSourceResolution(72);  // a screen-sized copy; Tesseract guesses 70 and says so otherwise
    // Asked between words; a cancelled recognition fails and gives no lines.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel_this = &stop;
    monitor.cancel = [](void* token, int) { return static_cast<std::stop_token*>(token)->stop_requested(); };
    if (stop.stop_requested() || api->Recognize(&monitor) != 0) return lines;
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
        it.reset();  // it reads the page results the lease clears
    }
    return lines;
}

}  // namespace tovrin::UprightEstimator
