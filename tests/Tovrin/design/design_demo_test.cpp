// Runs tovrin-design-demo under Xvfb in light and dark, with and without
// reduce transparency, and checks its screenshots and widget dumps.
#include "Tovrin/design/design.h"
#include "TovrinInteractionTypes/interaction_types.h"

#include "tests/support/wait_deadline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin {
namespace {

// One entry of the demo's JSON dump. The tests use the geometry directly as pixel positions in the
// screenshot, so it has to be relative to the window and not to the parent widget.
struct Widget {
    QString className;
    QRect geometry;
    bool visible = false;
};

// The first four fields describe what to start; execute fills in the rest. An exit code of -1
// means that the program never started or did not end normally.
struct DemoRun {
    QString name;
    QStringList args;
    TovrinColorScheme scheme = TovrinColorScheme::light;
    bool reduceTransparency = false;
    int exitCode = -1;
    QString errors;
    QImage screenshot;
    QMap<QString, Widget> widgets;  // by objectName; unnamed widgets left out
};

// Starting the demo is slow, so each configuration runs once for the whole suite and the tests
// only read the stored results. They must not modify a DemoRun, because the other tests see the
// same one.
class DesignDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Has to exist before the first run: the screenshots, dumps and the child's home directory
        // are all placed in it.
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        // scheme and rt repeat what args ask of the demo, and the two must agree: expected colours
        // are computed from these fields and not from the arguments.
        auto config = [](const char* name, QStringList args, TovrinColorScheme scheme, bool rt) {
            DemoRun r;
            r.name = QString::fromLatin1(name);
            r.args = std::move(args);
            r.scheme = scheme;
            r.reduceTransparency = rt;
            return r;
        };
        // Names are used as keys by the tests, which also add "-rt" to "light" and "dark" to find
        // the solid partner of a translucent run. Renaming an entry means changing those lookups
        // too.
        s_runs = {
            config("light", {}, TovrinColorScheme::light, false),
            config("dark", {QStringLiteral("--dark")}, TovrinColorScheme::dark, false),
            config("light-rt", {QStringLiteral("--reduce-transparency")}, TovrinColorScheme::light, true),
            config("dark-rt", {QStringLiteral("--dark"), QStringLiteral("--reduce-transparency")},
                   TovrinColorScheme::dark, true),
            config("narrow", {QStringLiteral("--width"), QStringLiteral("520")}, TovrinColorScheme::light, false),
            config("accessible",
                   {QStringLiteral("--increase-contrast"), QStringLiteral("--reduce-motion"),
                    QStringLiteral("--differentiate-without-color")},
                   TovrinColorScheme::light, false),
            config("background",
                   {QStringLiteral("--page"), QStringLiteral("background-intelligence"), QStringLiteral("--ui-testing")},
                   TovrinColorScheme::light, false),
        };
        for (DemoRun& run : s_runs)
            execute(run);
    }

    // Deleting the QTemporaryDir removes its files. The runs stay usable, since screenshots and
    // widgets are already in memory.
    static void TearDownTestSuite() { s_dir.reset(); }

    // Without symbols by default: matching the leak suppressions would read
    // the runtime's whole debug information at every exit.
    static QProcessEnvironment childEnvironment(bool symbolize)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // Xvfb, not offscreen
        const QString home = s_dir->filePath(QStringLiteral("home"));
        const QString runtime = s_dir->filePath(QStringLiteral("runtime"));
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        // XDG_RUNTIME_DIR has to belong to the user alone, mode 0700, or Qt complains about its
        // permissions on stderr.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // With its own home, cache and configuration directories the demo neither reads nor
        // changes the settings of the user running the tests.
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        // libxkbcommon-x11 hands strndup a string without a terminator, which
        // strict string checks report although the copy stays in bounds.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        // Options already set are kept and ours go behind them, joined by a colon. As the
        // sanitizers let a later entry win, "symbolize=1" from outside becomes
        // "symbolize=1:strict_string_checks=0:symbolize=0" and ends up off.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("strict_string_checks=0") +
                       (symbolize ? QString() : QStringLiteral(":symbolize=0")));
        const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
        // The path of the suppression file is a string literal set by the build and is joined to
        // the prefix at compile time.
        env.insert(QStringLiteral("LSAN_OPTIONS"), (lsan.isEmpty() ? QString() : lsan + QLatin1Char(':')) +
                                                       QStringLiteral("suppressions=" TOVRIN_DEMO_LSAN_SUPPRESSIONS));
        return env;
    }

    // Starts the demo, loads its screenshot and reads its dump into run. Nothing is asserted here:
    // a failed step leaves its field empty or at -1, and EveryRunExitsCleanlyWithScreenshotAndDump
    // reports it together with the run's name and error output.
    static void execute(DemoRun& run)
    {
        const QString png = s_dir->filePath(run.name + QStringLiteral(".png"));
        const QString json = s_dir->filePath(run.name + QStringLiteral(".json"));
        // The arguments come from the captured run but the results go into a separate parameter,
        // so the repeated launch below can use the same arguments without overwriting the first
        // outcome.
        const auto launch = [&run](DemoRun& into, bool symbolize, const QString& png, const QString& json) {
            // bash gets the Xvfb wrapper script as its first argument, followed by the demo
            // program and then the demo's own options.
            QStringList args{QStringLiteral(TOVRIN_RUN_UNDER_XVFB), QStringLiteral(TOVRIN_DESIGN_DEMO)};
            args += run.args;
            args += {QStringLiteral("--screenshot"), png, QStringLiteral("--dump"), json,
                     QStringLiteral("--quit-after"), QStringLiteral("400")};
            QProcess process;
            QProcessEnvironment env = childEnvironment(symbolize);
            // An Xvfb screen size, as width x height x colour depth. It has to be larger than the
            // demo's window, or the window might not fit.
            env.insert(QStringLiteral("TOVRIN_XVFB_SCREEN"), QStringLiteral("1600x1400x24"));
            process.setProcessEnvironment(env);
            process.start(QStringLiteral("bash"), args);
            if (!process.waitForStarted(test::eventWaitMs())) {
                into.errors = QStringLiteral("bash could not be started");
                return;
            }
            process.waitForFinished(test::eventWaitMs());
            // After a crash QProcess has no meaningful exit code, so -1 replaces it and the check
            // for 0 fails.
            into.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
            into.errors = QString::fromLocal8Bit(process.readAllStandardError());
        };
        launch(run, false, png, json);
        // A file that is absent or unreadable leaves the image null, which the tests check for
        // before they read pixels.
        run.screenshot.load(png);
        // A sanitizer's report is read by people: once more with symbols, the first run's outcome kept.
        if (run.exitCode != 0 &&
            (run.errors.contains(QStringLiteral("Sanitizer")) || run.errors.contains(QStringLiteral("runtime error")))) {
            DemoRun symbolized;
            // Separate file names keep the second launch from replacing the first run's picture
            // and dump; only its error text is used.
            launch(symbolized, true, s_dir->filePath(run.name + QStringLiteral("-symbolized.png")),
                   s_dir->filePath(run.name + QStringLiteral("-symbolized.json")));
            run.errors += QStringLiteral("\n--- the same run with symbols ---\n") + symbolized.errors;
        }
        QFile file(json);
        if (!file.open(QIODevice::ReadOnly))
            return;
        // Text that is not valid JSON, or lacks the widgets array, ends up as an empty array here,
        // so a broken dump shows as a run without widgets.
        const QJsonArray widgets = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("widgets")).toArray();
        for (const QJsonValue& v : widgets) {
            const QJsonObject o = v.toObject();
            const QString name = o.value(QStringLiteral("objectName")).toString();
            if (name.isEmpty())
                continue;
            const QJsonObject g = o.value(QStringLiteral("geometry")).toObject();
            // If two widgets share an objectName, the later one in the dump replaces the earlier.
            run.widgets.insert(name, Widget{o.value(QStringLiteral("class")).toString(),
                                            QRect(g.value(QStringLiteral("x")).toInt(), g.value(QStringLiteral("y")).toInt(),
                                                  g.value(QStringLiteral("width")).toInt(),
                                                  g.value(QStringLiteral("height")).toInt()),
                                            o.value(QStringLiteral("visible")).toBool()});
        }
    }

    // An unknown name returns an empty DemoRun and no error. Its screenshot is null and its exit
    // code -1, so a misspelt name shows up in the tests' first checks. The object is static
    // because callers keep the reference.
    static const DemoRun& run(const QString& name)
    {
        for (const DemoRun& r : s_runs) {
            if (r.name == name)
                return r;
        }
        static const DemoRun none;
        return none;
    }

    // Covers only scheme and transparency. The "accessible" run also has increased contrast, which
    // a test must add itself before it looks up a colour.
    static TovrinDesignContext contextOf(const DemoRun& r)
    {
        TovrinDesignContext c;
        c.colorScheme = r.scheme;
        c.reduceTransparency = r.reduceTransparency;
        return c;
    }

    // For a null screenshot or a point outside it QImage returns an invalid colour, so callers
    // first make sure that both the picture and the widget exist.
    static QColor pixel(const DemoRun& r, QPoint p) { return r.screenshot.pixelColor(p); }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline std::vector<DemoRun> s_runs;
};

// Builds the object name from the normalised key, so the expected name follows the tag rules
// instead of repeating them here. The tag has to be one that normalises to a name, since the
// result is dereferenced.
QString tagChip(const char* tag)
{
    return QString::fromStdString(InteractionID::Tags::token(TovrinTagName::normalized(tag)->key, false));
}

TEST_F(DesignDemo, EveryRunExitsCleanlyWithScreenshotAndDump)
{
    for (const DemoRun& r : s_runs) {
        EXPECT_EQ(r.exitCode, 0) << r.name.toStdString() << ": " << r.errors.toStdString();
        EXPECT_FALSE(r.screenshot.isNull()) << r.name.toStdString();
        EXPECT_FALSE(r.widgets.isEmpty()) << r.name.toStdString();
        const Widget window = r.widgets.value(QStringLiteral("design-demo.window"));
        // Equal sizes mean that one unit in the dump is one pixel in the picture. The tests below
        // rely on this when they probe at dumped positions.
        EXPECT_EQ(window.geometry.size(), r.screenshot.size()) << r.name.toStdString();
    }
    EXPECT_EQ(run(QStringLiteral("narrow")).screenshot.width(), 520);
}

TEST_F(DesignDemo, WindowBackgroundFollowsTheScheme)
{
    // Close enough to the corner to lie in the window's margin, where no widget covers the
    // background.
    const QPoint corner(3, 3);
    for (const char* name : {"light", "dark", "light-rt", "dark-rt"}) {
        const DemoRun& r = run(QString::fromLatin1(name));
        ASSERT_FALSE(r.screenshot.isNull()) << name;
        EXPECT_EQ(pixel(r, corner).rgb(), appKitColor(TovrinColorRole::window, contextOf(r)).rgb()) << name;
    }
    EXPECT_NE(pixel(run(QStringLiteral("light")), corner), pixel(run(QStringLiteral("dark")), corner));
}

TEST_F(DesignDemo, OverlayFillIsOpaqueOnlyWithReducedTransparency)
{
    const QString panel = QString::fromLatin1(InteractionID::TranscriptPanel::floatingSurface);
    for (const char* scheme : {"light", "dark"}) {
        const DemoRun& translucent = run(QString::fromLatin1(scheme));
        const DemoRun& solid = run(QString::fromLatin1(scheme) + QStringLiteral("-rt"));
        // value() would return an empty rectangle for an absent panel and the probe would land
        // near the origin, so this stops first.
        ASSERT_TRUE(solid.widgets.contains(panel) && translucent.widgets.contains(panel)) << scheme;
        // Left edge, halfway down: inside the fill, clear of the corners and text.
        const QRect g = solid.widgets.value(panel).geometry;
        const QPoint probe(g.left() + 6, g.center().y());
        const QColor chrome = appKitColor(TovrinColorRole::floatingChrome, contextOf(solid));
        EXPECT_EQ(pixel(solid, probe).rgb(), chrome.rgb()) << scheme;
        EXPECT_NE(pixel(translucent, probe).rgb(), chrome.rgb()) << scheme << ": the dark picture should show through";
        // Against a light chrome the translucent pixel must be strictly darker. A dark chrome,
        // with lightness below 100, may be brightened by the picture beneath, but by less than 40:
        // from 30 it may reach 69 at most.
        EXPECT_LT(pixel(translucent, probe).lightness(), chrome.lightness() + (chrome.lightness() < 100 ? 40 : 0))
            << scheme;
    }
}

TEST_F(DesignDemo, MaterialsTurnSolidWithReducedTransparency)
{
    for (const char* scheme : {"light", "dark"}) {
        const DemoRun& translucent = run(QString::fromLatin1(scheme));
        const DemoRun& solid = run(QString::fromLatin1(scheme) + QStringLiteral("-rt"));
        for (TovrinMaterialRole role : allMaterialRoles()) {
            // rawValue gives a view; passing data() alone relies on the role names ending in a
            // terminator, as string literals do.
            const QString id = QStringLiteral("design-demo.material.") + QString::fromLatin1(rawValue(role).data());
            const QRect g = solid.widgets.value(id).geometry;
            ASSERT_FALSE(g.isEmpty()) << id.toStdString();
            // Asks the library for the colour in the reduced-transparency context, where the
            // material is expected to resolve to a plain fill.
            const QColor expected = shapeStyle(role, true).resolvedColor(contextOf(solid));
            // Stripes run behind the tile; a solid fill hides them at every probe.
            for (int dx : {5, 9, 13, 17, 21}) {
                const QPoint probe(g.left() + dx, g.top() + g.height() / 2);
                EXPECT_EQ(pixel(solid, probe).rgb(), expected.rgb()) << scheme << ' ' << id.toStdString();
            }
            // The position comes from the solid run, so both runs must lay the tiles out alike.
            // The scan covers columns 5 to 24 of the middle row, and one pixel that differs from
            // the first is enough to show a stripe.
            bool stripesShow = false;
            QColor first = pixel(translucent, QPoint(g.left() + 5, g.top() + g.height() / 2));
            for (int dx = 5; dx < 25; ++dx)
                stripesShow |= pixel(translucent, QPoint(g.left() + dx, g.top() + g.height() / 2)) != first;
            EXPECT_TRUE(stripesShow) << scheme << ' ' << id.toStdString();
        }
    }
}

TEST_F(DesignDemo, IncreasedContrastDrawsTheStrongerFocusRing)
{
    const QString field = QString::fromStdString(InteractionID::Tags::name(false));
    for (const char* name : {"light", "accessible"}) {
        const DemoRun& r = run(QString::fromLatin1(name));
        ASSERT_TRUE(r.widgets.contains(field)) << name;
        const QRect g = r.widgets.value(field).geometry;
        TovrinDesignContext c;
        // DemoRun does not record the contrast, so it is derived from the name of the run.
        c.contrast = QString::fromLatin1(name) == QStringLiteral("accessible") ? TovrinColorSchemeContrast::increased
                                                                             : TovrinColorSchemeContrast::standard;
        const QColor focus = appKitColor(TovrinColorRole::focus, c);
        // The 3-pixel ring is centred on the edge, so the first column is all ring.
        const QColor edge = pixel(r, QPoint(g.left(), g.center().y()));
        // rgb() ignores alpha, so only an opaque ring can match the table colour exactly; a
        // translucent one must not. The table decides which branch a run takes, not its name.
        if (focus.alpha() == 255)
            EXPECT_EQ(edge.rgb(), focus.rgb()) << name;
        else
            EXPECT_NE(edge.rgb(), focus.rgb()) << name << ": a translucent ring blends with what is below";
    }
}

TEST_F(DesignDemo, TheBackgroundIntelligencePageShowsTheSettingsPanel)
{
    const DemoRun& r = run(QStringLiteral("background"));
    ASSERT_FALSE(r.screenshot.isNull()) << r.errors.toStdString();
    // No --width is passed in this run, so 560 is the width that the page chooses for itself.
    EXPECT_EQ(r.screenshot.width(), 560);
    // A name absent from the dump yields a default Widget with visible false, so this loop also
    // catches panel parts that do not exist.
    for (const char* id : {InteractionID::Settings::backgroundIntelligencePanel, InteractionID::Settings::backgroundIntelligenceToggle,
                           InteractionID::Settings::backgroundIntelligenceStatus,
                           InteractionID::Settings::openBackgroundSystemSettings})
        EXPECT_TRUE(r.widgets.value(QString::fromLatin1(id)).visible) << id;
    // In memory, off, and no change yet: no outcome line.
    EXPECT_FALSE(r.widgets.value(QString::fromLatin1(InteractionID::Settings::backgroundIntelligenceMessage)).visible);
    // The cards belong to the other page, so their absence shows that --page replaced the content
    // instead of adding to it.
    EXPECT_FALSE(r.widgets.contains(QStringLiteral("design-demo.cards")));
    EXPECT_EQ(pixel(r, QPoint(3, 3)).rgb(), appKitColor(TovrinColorRole::window, contextOf(r)).rgb());
}

TEST_F(DesignDemo, DumpListsTheExpectedObjectNames)
{
    // One tag name is written out literally to pin the format of the names; the others are built
    // with the same helpers as in the application, so they follow any change there.
    QStringList expected{
        QStringLiteral("design-demo.window"),
        QStringLiteral("design-demo.card.prominent"),
        QStringLiteral("design-demo.card.plain"),
        QStringLiteral("design-demo.shadow.edgeDrawer.leading"),
        QStringLiteral("design-demo.shadow.edgeDrawer.trailing"),
        QStringLiteral("design-demo.selection.on"),
        QStringLiteral("design-demo.selection.off"),
        QStringLiteral("design-demo.color-surface"),
        QString::fromStdString(InteractionID::Tags::name(false)),
        QString::fromStdString(InteractionID::Tags::add(false)),
        QString::fromLatin1(InteractionID::Selection::clear),
        QString::fromLatin1(InteractionID::TranscriptPanel::floatingSurface),
        QString::fromLatin1(InteractionID::Viewer::videoSurface),
        QStringLiteral("tags.token.road trip"),
        tagChip("Café"),
        tagChip("Behind the Scenes"),
    };
    for (TovrinColorRole role : allColorRoles())
        expected << QStringLiteral("design-demo.color.") + QString::fromLatin1(rawValue(role).data());
    for (TovrinTypographyRole role : allTypographyRoles())
        expected << QStringLiteral("design-demo.typography.") + QString::fromLatin1(rawValue(role).data());
    for (TovrinShadowRole role : allShadowRoles()) {
        // The demo shows this role twice, once for each direction, and both are listed above as
        // leading and trailing.
        if (role != TovrinShadowRole::edgeDrawer)
            expected << QStringLiteral("design-demo.shadow.") + QString::fromLatin1(rawValue(role).data());
    }
    for (const char* status : {"success", "warning", "error", "informational"})
        expected << QStringLiteral("design-demo.status.") + QString::fromLatin1(status)
                 << QStringLiteral("design-demo.status-label.") + QString::fromLatin1(status);

    const DemoRun& r = run(QStringLiteral("light"));
    for (const QString& name : expected) {
        // Stops at the first absent name, as the checks below would then only describe an empty
        // Widget.
        ASSERT_TRUE(r.widgets.contains(name)) << name.toStdString();
        const Widget w = r.widgets.value(name);
        EXPECT_TRUE(w.visible) << name.toStdString();
        EXPECT_FALSE(w.geometry.isEmpty()) << name.toStdString();
    }
    // The dump gives the class name with its namespace, so moving the class to another namespace
    // fails here.
    EXPECT_EQ(r.widgets.value(QStringLiteral("design-demo.color-surface")).className,
              QStringLiteral("tovrin::TovrinColorSurface"));
    EXPECT_EQ(r.widgets.value(QStringLiteral("tags.token.road trip")).className, QStringLiteral("QLabel"));
}

TEST_F(DesignDemo, TagChipsWrapInANarrowWindow)
{
    // Counts the chips and the distinct top edges among them. Chips in one row share the same top,
    // so the number of different tops is the number of rows.
    auto rowsOf = [](const DemoRun& r) {
        QSet<int> tops;
        int chips = 0;
        for (auto it = r.widgets.begin(); it != r.widgets.end(); ++it) {
            if (it.key().startsWith(QStringLiteral("tags.token."))) {
                tops.insert(it.value().geometry.top());
                ++chips;
            }
        }
        return std::pair{chips, static_cast<int>(tops.size())};
    };
    const auto [wideChips, wideRows] = rowsOf(run(QStringLiteral("light")));
    const auto [narrowChips, narrowRows] = rowsOf(run(QStringLiteral("narrow")));
    // Both widths must show the same 14 chips; otherwise fewer rows could simply mean that some
    // chips were dropped.
    EXPECT_EQ(wideChips, 14);
    EXPECT_EQ(narrowChips, 14);
    EXPECT_EQ(wideRows, 1);
    EXPECT_GE(narrowRows, 3);
    const QRect container = run(QStringLiteral("narrow")).widgets.value(QStringLiteral("design-demo.chips")).geometry;
    // run returns a reference to the same stored entry on each call, so begin and end belong to
    // one map. With a copy they would not.
    for (auto it = run(QStringLiteral("narrow")).widgets.begin(); it != run(QStringLiteral("narrow")).widgets.end(); ++it) {
        if (it.key().startsWith(QStringLiteral("tags.token."))) {
            // Wrapping alone is not enough: a chip that sticks out of the container on any side
            // fails as well.
            EXPECT_TRUE(container.contains(it.value().geometry)) << it.key().toStdString();
        }
    }
}

}  // namespace
}  // namespace tovrin

int main(int argc, char** argv)
{
    // This program opens no windows itself, so QCoreApplication is enough and no display is
    // needed; the demo brings its own under Xvfb. It has to exist before the tests run, because
    // they use QProcess.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
