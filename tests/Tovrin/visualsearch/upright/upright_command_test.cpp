// tovrin-dev visual upright, run as a user would run it on a picture file.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tovrin {
namespace {

TEST(VisualUprightCommand, PrintsScoresDecisionAndObservations) {
    test::TempFolder folder;
    // A plain face turned a quarter clockwise: a quarter anticlockwise sets it upright.
    QImage face(600, 600, QImage::Format_RGB32);
    face.fill(QColor("#9a9a9a"));
    {
        // The inner block ends the painter before the picture is scaled and turned, so that all
        // drawing is finished by then.
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor("#e0c0a0"));
        painter.drawEllipse(QPointF(300, 300), 150, 200);
        painter.setBrush(QColor("#202020"));
        painter.drawEllipse(QPointF(240, 250), 30, 14);
        painter.drawEllipse(QPointF(360, 250), 30, 14);
        painter.drawRect(200, 205, 80, 13);
        painter.drawRect(320, 205, 80, 13);
        painter.setBrush(QColor("#602020"));
        painter.drawEllipse(QPointF(300, 400), 60, 15);
    }
    // Shrinking to a quarter of the size and enlarging again blurs the hard drawn edges, which
    // helps the detector take the shapes for a face. The turn comes last, so it moves finished
    // pixels.
    const QImage soft = face.scaled(150, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .scaled(600, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .transformed(QTransform().rotate(90));
    const std::string picture = (folder / "portrait.jpg").string();
    ASSERT_TRUE(soft.save(QString::fromStdString(picture), "JPEG", 92));

    const auto result = test::runTovrinDev({"visual", "upright", "--observations", picture}, {}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto out = nlohmann::json::parse(result.out);
    // The answer is the turn that undoes the one above: 360 - 90 = 270.
    EXPECT_EQ(out["clockwiseDegrees"], 270);
    ASSERT_EQ(out["scores"].size(), 4u);
    // A face adds twice its confidence and counts from 0.8 on, so one counted face gives at least
    // 1.6.
    EXPECT_GE(out["scores"]["270"].get<double>(), 1.6);
    ASSERT_EQ(out["observations"]["faces"].size(), 1u);
    // This is -3π/2: the face is found in the copy turned 270 degrees clockwise and gets the
    // opposite roll, which is not folded to +π/2.
    EXPECT_NEAR(out["observations"]["faces"][0]["roll"].get<double>(), -4.712389, 1e-5);
    EXPECT_TRUE(out["observations"]["textLines"].is_array());

    // A picture that is not there is no failure of the command: it exits with 0 and prints null.
    const auto missing = test::runTovrinDev({"visual", "upright", (folder / "gone.jpg").string()}, {}, folder.path());
    EXPECT_EQ(missing.exitCode, 0) << missing.err;
    EXPECT_EQ(nlohmann::json::parse(missing.out), nullptr);

    // Leaving out the picture argument, by contrast, is a usage error with a non-zero exit.
    const auto wrong = test::runTovrinDev({"visual", "upright"}, {}, folder.path());
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_NE(wrong.err.find("one IMAGE"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace tovrin
