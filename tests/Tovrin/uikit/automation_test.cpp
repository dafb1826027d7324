#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(Automation, IdentifiersAreObjectNamesAndNameOnlyUnnamedControls) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* jobs = new QPushButton("Jobs");
    jobs->setAccessibleName("Jobs");
    auto* icon = new QPushButton;
    column->addWidget(jobs);
    column->addWidget(icon);
    setAutomationIdentifier(jobs, "jobs.button");
    setAutomationIdentifier(icon, "jobs.clear-settled");
    EXPECT_EQ(jobs->objectName(), "jobs.button");
    EXPECT_EQ(jobs->accessibleName(), "Jobs");  // the spoken name stays
    EXPECT_EQ(icon->accessibleName(), "jobs.clear-settled");
    jobs->setObjectName("renamed by a style");
    EXPECT_EQ(automationIdentifier(jobs), "jobs.button");
    EXPECT_EQ(findByIdentifier(&window, "jobs.button"), jobs);
    EXPECT_EQ(findByIdentifier(&window, "missing"), nullptr);

    int clicks = 0;
    QObject::connect(jobs, &QPushButton::clicked, [&] { ++clicks; });
    ASSERT_TRUE(test::showActive(&window));
    test::click(&window, "jobs.button");
    EXPECT_EQ(clicks, 1);
}

TEST(Automation, AProbeIsInvisibleAndCarriesItsStateText) {
    QWidget window;
    auto* probe = new Probe("design-demo.state", &window);
    QSignalSpy changed(probe, &Probe::textChanged);
    probe->setText("ready");
    probe->setText("ready");
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(test::showActive(&window));
    EXPECT_FALSE(probe->isVisible());
    EXPECT_EQ(test::find<Probe>(&window, "design-demo.state")->text(), "ready");
    EXPECT_EQ(probe->accessibleDescription(), "ready");
    EXPECT_EQ(Probe::windowTitleFor("design-demo.state", "ready"), "tovrin-probe design-demo.state=ready");
}

TEST(Automation, AWidgetIsDrawnToAPngOfTheAskedSize) {
    test::TempFolder folder;
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(10, 120, 200));
    panel.setPalette(palette);
    const auto path = (folder / "panel.png").string();
    ASSERT_TRUE(test::grabPng(&panel, path, QSize(123, 45)));
    const QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(123, 45));
    EXPECT_EQ(image.pixelColor(60, 20).rgb(), QColor(10, 120, 200).rgb());
    EXPECT_FALSE(renderToPng(panel, QSize(10, 10), QString::fromStdString((folder / "no/such/dir.png").string())));
}

}  // namespace
}  // namespace tovrin
