#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/visualsearch/upright/upright.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_gate.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <numbers>
#include <thread>

TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_upright_tests");

namespace tovrin::UprightEstimator {
namespace {

// Three lines of ordinary words, as a sign or a page would hold them.
QImage textPicture() {
    QImage picture(1000, 700, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font("DejaVu Sans");
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(40, 120, "The quick brown fox jumps over");
    painter.drawText(40, 200, "the lazy dog near the river bank");
    painter.drawText(40, 280, "while children play in the park");
    return picture;
}

// A plain drawn face: skin, two eyes under brows, a nose and a mouth.
QImage facePicture() {
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(QColor("#9a9a9a"));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#e0c0a0"));
    painter.drawEllipse(QPointF(300, 300), 150, 200);
    painter.setBrush(QColor("#202020"));
    painter.drawEllipse(QPointF(240, 250), 30, 14);
    painter.drawEllipse(QPointF(360, 250), 30, 14);
    painter.drawRect(200, 205, 80, 13);
    painter.drawRect(320, 205, 80, 13);
    painter.setBrush(QColor("#b09070"));
    painter.drawPolygon(QPolygonF({QPointF(300, 270), QPointF(280, 340), QPointF(320, 340)}));
    painter.setBrush(QColor("#602020"));
    painter.drawEllipse(QPointF(300, 400), 60, 15);
    painter.end();
    // Softened as a lens would: the cascade weighs hard drawn edges as a weaker face.
    return picture.scaled(150, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(600, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage turned(const QImage& picture, int clockwise) { return picture.transformed(QTransform().rotate(clockwise)); }

// The quarter turn that undoes a turn of clockwise degrees.
std::int64_t undoing(int clockwise) { return (360 - clockwise) % 360; }

// The text observer alone, keeping what it found.
class TextOnly final : public Observing {
public:
    Observations observe(const QImage& picture, std::stop_token stop) const override {
        seen = {observeTextLines(picture, stop), {}};
        return seen;
    }
    mutable Observations seen;
};

void savePng(const QImage& picture, const std::filesystem::path& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

TEST(UprightObservers, TextLinesDecideEveryTurnInOnePass) {
    test::TempFolder folder;
    const QImage picture = textPicture();
    for (const int clockwise : {0, 90, 180, 270}) {
        SCOPED_TRACE(clockwise);
        // A name that is not UTF-8, as a camera card may hold.
        const auto path = folder.path() / ("sign-\xff-" + std::to_string(clockwise) + ".png");
        savePng(turned(picture, clockwise), path);
        const TextOnly observers;
        const auto estimate = UprightEstimator::estimate(path, {}, observers);
        ASSERT_TRUE(estimate);
        ASSERT_EQ(observers.seen.textLines.size(), 3u);
        ASSERT_TRUE(observers.seen.textLines[0].topCandidate);
        EXPECT_EQ(observers.seen.textLines[0].topCandidate->string, "The quick brown fox jumps over");
        EXPECT_EQ(estimate->clockwiseDegrees, undoing(clockwise));
        for (const auto& [degrees, score] : estimate->scores) {
            if (degrees == undoing(clockwise))
                EXPECT_GT(score, 3.0);  // about 74 letters read at over 0.9
            else
                EXPECT_EQ(score, 0.0) << degrees;
        }
    }
}

TEST(UprightObservers, ADrawnFaceDecidesEveryTurn) {
    const HaarFaceDetector detector;
    for (const int clockwise : {0, 90, 180, 270}) {
        SCOPED_TRACE(clockwise);
        const auto faces = observeFaces(turned(facePicture(), clockwise), detector);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_GE(faces[0].confidence, 0.8);
        EXPECT_EQ(score({{}, faces}).clockwiseDegrees, undoing(clockwise));
    }
}

// Finds one face of the given weight in the copy whose top-left corner holds the dark mark.
class MarkDetector final : public UprightFaceDetecting {
public:
    explicit MarkDetector(double weight) : m_weight(weight) {}
    std::vector<double> detect(const QImage& grey) const override {
        ++calls;
        EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
        if (qGray(grey.pixel(1, 1)) < 64) return {m_weight};
        return {};
    }
    mutable std::atomic<int> calls = 0;

private:
    double m_weight;
};

TEST(UprightObservers, AFaceFoundInATurnedCopyHasTheOppositeRoll) {
    // A mark at the lower left reaches the top left when the picture turns 90 degrees clockwise.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int x = 0; x < 3; ++x)
        for (int y = 27; y < 30; ++y) picture.setPixel(x, y, qRgb(0, 0, 0));

    const MarkDetector detector(5.0);
    const auto faces = observeFaces(picture, detector);
    EXPECT_EQ(detector.calls, 4);
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_TRUE(faces[0].roll);
    EXPECT_DOUBLE_EQ(*faces[0].roll, -std::numbers::pi / 2);
    EXPECT_EQ(faces[0].detectorWeight, 5.0);
    EXPECT_EQ(score({{}, faces}).clockwiseDegrees, 90);
}

// Finds a face in every copy and asks for the pass to stop at its nth search.
class StoppingDetector final : public UprightFaceDetecting {
public:
    StoppingDetector(std::stop_source& stop, int stopAt) : m_stop(stop), m_stopAt(stopAt) {}
    std::vector<double> detect(const QImage&) const override {
        if (++calls == m_stopAt) m_stop.request_stop();
        return {5.0};
    }
    mutable std::atomic<int> calls = 0;

private:
    std::stop_source& m_stop;
    int m_stopAt;
};

// A pass being given up (its viewer released, the application quitting)
// ends at the next copy and reads no text.
TEST(UprightObservers, AStopDuringThePassEndsItEarly) {
    const QImage picture = textPicture();
    struct Case {
        int stopAt;  // 0: never
        int searches;
        bool readsText;
    };
    for (const Case c : {Case{0, 4, true}, Case{1, 1, false}, Case{3, 3, false}}) {
        SCOPED_TRACE(c.stopAt);
        std::stop_source stop;
        const StoppingDetector detector(stop, c.stopAt);
        const PlatformObservers observers(detector);
        const Observations seen = observers.observe(picture, stop.get_token());
        EXPECT_EQ(detector.calls, c.searches);
        EXPECT_EQ(seen.faces.size(), std::size_t(c.searches));
        EXPECT_EQ(!seen.textLines.empty(), c.readsText);
    }
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(observeTextLines(picture, stopped.get_token()).empty());
}

TEST(UprightObservers, FaceWeightsCalibrateAroundTheCountingThreshold) {
    // False faces in textures weigh up to about 2.2, drawn faces from 4.5.
    EXPECT_LT(faceConfidence(2.2), 0.2);
    EXPECT_LT(faceConfidence(3.6), 0.8);
    EXPECT_GE(faceConfidence(3.8), 0.8);
    EXPECT_GT(faceConfidence(4.5), 0.95);
    EXPECT_LE(faceConfidence(50), 1.0);
    EXPECT_GE(faceConfidence(-50), 0.0);
    EXPECT_EQ(faceConfidence(std::nan("")), 0.0);
    for (double w = -2; w < 8; w += 0.25) EXPECT_LT(faceConfidence(w), faceConfidence(w + 0.25)) << w;
}

TEST(UprightObservers, NoPictureNoEstimate) {
    test::TempFolder folder;
    std::ofstream(folder / "notes.png") << "these are words, not a picture";
    std::ofstream(folder / "empty.jpg");
    std::filesystem::create_directory(folder / "album.png");
    for (const auto& name : {"missing.png", "notes.png", "empty.jpg", "album.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(UprightEstimator::estimate(folder / name, {}), std::nullopt);
    }
}

TEST(UprightObservers, APictureWithoutTextOrFacesDecidesNothing) {
    QImage plain(800, 600, QImage::Format_RGB32);
    plain.fill(QColor("#70a0d0"));
    const Estimate estimate = UprightEstimator::estimatePicture(plain, {});
    EXPECT_EQ(estimate.clockwiseDegrees, std::nullopt);
    EXPECT_EQ(estimate.scores, (std::map<std::int64_t, double>{{0, 0}, {90, 0}, {180, 0}, {270, 0}}));
}

// Observations a test hands out, after an optional gate.
class ScriptedObservers final : public Observing {
public:
    Observations observe(const QImage&, std::stop_token) const override {
        ++calls;
        if (gate) gate->pass();
        if (onObserve) onObserve();
        return {{}, {{1.0, 0.0}}};
    }
    test::TestGate* gate = nullptr;
    std::function<void()> onObserve;
    mutable std::atomic<int> calls = 0;
};

TEST(UprightObservers, CancellationBeforeThePassDoesNoWork) {
    auto& vision = BlockingFrameworkWork::vision();
    ASSERT_EQ(vision.limit(), 2);
    test::TestGate gate;
    gate.close();
    ScriptedObservers holding;
    holding.gate = &gate;
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::white);
    auto first = std::async(std::launch::async, [&] { return estimatePicture(picture, {}, holding); });
    auto second = std::async(std::launch::async, [&] { return estimatePicture(picture, {}, holding); });
    // Declared after the futures, so a failed assertion opens the gate before
    // their destructors wait for the held calls.
    struct Opener {
        test::TestGate& gate;
        ~Opener() { gate.open(); }
    } opener{gate};
    ASSERT_TRUE(gate.waitForArrivals(2));  // both slots of the gate are held

    ScriptedObservers waiting;
    std::stop_source stop;
    auto third = std::async(std::launch::async, [&] { return estimatePicture(picture, stop.get_token(), waiting); });
    stop.request_stop();
    EXPECT_THROW(third.get(), CancellationError);  // returns while the gate is still full

    std::stop_source already;
    already.request_stop();
    EXPECT_THROW(estimatePicture(picture, already.get_token(), waiting), CancellationError);
    EXPECT_EQ(waiting.calls, 0);

    gate.open();
    EXPECT_EQ(first.get().clockwiseDegrees, 0);
    EXPECT_EQ(second.get().clockwiseDegrees, 0);
}

TEST(UprightObservers, CancellationDuringThePassDropsItsResult) {
    std::stop_source stop;
    ScriptedObservers observers;
    observers.onObserve = [&] { stop.request_stop(); };
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::white);
    EXPECT_THROW(estimatePicture(picture, stop.get_token(), observers), CancellationError);
    EXPECT_EQ(observers.calls, 1);  // the pass ran to its end
}

}  // namespace
}  // namespace tovrin::UprightEstimator
