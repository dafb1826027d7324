// Live Text from outside: the words Tesseract finds in a picture, the exact
// frame of a video, and the overlay for ui shot.
//
//   tovrin-dev livetext analyze shot.png                     # JSON: imageSize, words, lines
//   tovrin-dev livetext frame clip.mp4 --at 1.5 --out f.png  # the frame on screen at 1.5 s
#include "command_registry.h"
#include "script_numbers.h"

#include "Tovrin/livetextanalysis/live_text_analysis.h"
#include "Tovrin/livetextanalysis/live_text_frames.h"
#include "Tovrin/ocr/tesseract_engines.h"
#include "Tovrin/uikit/uikit.h"
#include "Tovrin/videoviewer/videoviewer_ui/live_text_overlay_host_view.h"

#include <QFont>
#include <QImageReader>
#include <QLabel>
#include <QPainter>

namespace tovrin::dev {
namespace {

Json rectJson(const QRectF& r) { return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}; }

Json analysisJson(const LiveTextAnalysis& analysis) {
    Json words = Json::array();
    for (const auto& word : analysis.words)
        words.push_back({{"text", word.text.toStdString()},
                         {"box", rectJson(word.box)},
                         {"confidence", word.confidence},
                         {"line", word.line}});
    Json lines = Json::array();
    // text() takes the first and the last word, both included, hence the minus one: a line with
    // firstWord 2 and wordCount 2 asks for words 2 to 3.
    for (const auto& line : analysis.lines)
        lines.push_back({{"text", analysis.text(line.firstWord, line.firstWord + line.wordCount - 1).toStdString()},
                         {"box", rectJson(line.box)},
                         {"block", line.block},
                         {"firstWord", line.firstWord},
                         {"wordCount", line.wordCount}});
    return {{"imageSize", {{"width", analysis.imageSize.width()}, {"height", analysis.imageSize.height()}}},
            {"words", std::move(words)},
            {"lines", std::move(lines)}};
}

int analyzeCommand(Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("usage: livetext analyze IMAGE");
    const QString path = QString::fromStdString(a.positional().front());
    QImageReader reader(path);
    // Applies the orientation stored in the picture, so imageSize and the boxes describe it as it
    // is displayed, not as its pixels are stored.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A failed read gives a null image and no exception, so the reason has to be fetched from the
    // reader.
    if (image.isNull())
        throw CommandError("cannot read the image " + path.toStdString() + ": " + reader.errorString().toStdString());
    // Asked before the analysis, so a missing language gets a message of its own instead of a
    // general analysis failure.
    if (!isLiveTextSupported())
        throw CommandError("no OCR language is installed: " + ocr::unavailableReason().value_or("Tesseract has no language data"));
    try {
        printJson(analysisJson(*analyzeImage(image)));
    } catch (const LiveTextAnalysisError& error) {
        throw CommandError(std::string("the analysis failed: ") + error.what());
    }
    return 0;
}

int frameCommand(Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("usage: livetext frame VIDEO --at SECONDS --out FILE.png");
    // Both options are read before the video is touched, so a missing or malformed one fails
    // without any decoding.
    const double seconds = scriptFiniteNumber(a.required("at"), "--at");
    const std::string out = a.required("out");
    LiveTextFrameGrabber frames;
    const auto image = frames.frameImage(a.positional().front(), seconds);
    if (!image) throw CommandError("no frame of " + a.positional().front() + " at that time");
    // The format is named outright, so the file is a PNG whatever the ending of its name.
    if (!image->save(QString::fromStdString(out), "PNG")) throw CommandError("cannot write " + out);
    printJson({{"width", image->width()}, {"height", image->height()}, {"out", out}});
    return 0;
}

TOVRIN_DEV_COMMAND("livetext analyze",
                   "The words Live Text finds in a picture, with boxes, lines and the picture's size: "
                   "livetext analyze IMAGE",
                   {}, analyzeCommand);
TOVRIN_DEV_COMMAND("livetext frame",
                   "The exact frame on screen at a time, display-oriented: livetext frame VIDEO --at SECONDS "
                   "--out FILE.png",
                   {}, frameCommand);

// A picture of two lines of text, the overlay's words where they were drawn,
// and the second line selected.
const ViewGalleryEntry kOverlay(
    "livetext.overlay", "Live Text over a picture of two lines: every word highlighted, \"Harbour Street\" selected",
    QSize(480, 200), [](ViewFixture&) -> std::unique_ptr<QWidget> {
        // Picture, view and overlay are all 480 by 200, so a word's box in picture pixels is also
        // its place on the overlay.
        QImage picture(480, 200, QImage::Format_RGB32);
        picture.fill(QColor(38, 52, 70));
        QPainter painter(&picture);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(36);
        painter.setFont(font);
        painter.setPen(QColor(240, 236, 220));
        const QFontMetrics metrics(font);
        const QStringList lines{QStringLiteral("Welcome to"), QStringLiteral("Harbour Street")};
        std::vector<LiveTextAnalysis::Word> words;
        // Text is drawn from its baseline: the two lines sit at 80 and 150.
        int baseline = 80;
        for (int line = 0; line < lines.size(); ++line, baseline += 70) {
            int x = 40;
            for (const QString& word : lines[line].split(' ')) {
                painter.drawText(x, baseline, word);
                // A rectangle starts at its top, so the ascent is taken off the baseline: with an
                // ascent of 34, the first line's boxes would start at 46.
                const QRect box(x, baseline - metrics.ascent(), metrics.horizontalAdvance(word), metrics.height());
                // Words are numbered across both lines in drawing order: 0 "Welcome", 1 "to", 2
                // "Harbour", 3 "Street".
                words.push_back({word, QRectF(box), 0.95, line});
                // The step includes the space but the box above does not, so neighbouring boxes
                // keep a gap between them.
                x += metrics.horizontalAdvance(word + ' ');
            }
        }
        // Painting has to end before the picture is turned into a pixmap.
        painter.end();
        auto view = std::make_unique<QLabel>();
        view->setPixmap(QPixmap::fromImage(picture));
        // Keeps the pixmap at the view's top left corner, where the overlay also starts; centred
        // in a larger view, it would slip away from its boxes.
        view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view->setContentsMargins(0, 0, 0, 0);
        // A child of the view, which therefore deletes it.
        auto* overlay = new LiveTextOverlayHostView(view.get());
        overlay->setGeometry(0, 0, 480, 200);
        overlay->apply(LiveTextAnalysis::fromWords(picture.size(), std::move(words)));
        // Follows apply(), because the indices refer to the words given there: 2 and 3 are
        // "Harbour" and "Street", the whole second line.
        overlay->select(2, 3);
        return view;
    });

}  // namespace
}  // namespace tovrin::dev
