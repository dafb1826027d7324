/*
 * Checks how desktop portal settings turn into TovrinAppearanceSettings, first through the parser
 * alone and then across a real bus. The bus tests start their own dbus-daemon, so the settings of
 * the session running the tests have no influence. FakePortal answers Read and sends
 * SettingChanged on one connection while the source under test listens on another, both in this
 * process. Nothing arrives unless events are processed, which is why checks on the source come
 * after waitUntil. The last tests hand the source a connection that was never opened.
 */
#include "Tovrin/design/design.h"
#include "Tovrin/design/detail/portal_appearance.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

// Nests v from the inside out, one QDBusVariant per layer. wrapped(QVariant(1u), 2) is a variant
// holding a variant holding 1, and zero layers give v back unchanged.
QVariant wrapped(const QVariant& v, int layers)
{
    QVariant out = v;
    for (int i = 0; i < layers; ++i)
        out = QVariant::fromValue(QDBusVariant(out));
    return out;
}

TEST(PortalSettingParsing, RepliesOfEveryShape)
{
    struct Case {
        const char* ns;
        const char* key;
        QVariant value;
        bool accepted;
        TovrinAppearanceSettings expected;
    };
    // Refused rows expect base too, so they also prove that a refused value leaves the settings
    // untouched.
    const TovrinAppearanceSettings base;
    // Changes one field of a copy of base. As the rows compare whole structs, a parser that
    // touched a second field would fail as well.
    auto with = [&](auto change) {
        TovrinAppearanceSettings s = base;
        change(s);
        return s;
    };
    const auto dark = with([](auto& s) { s.colorScheme = TovrinColorScheme::dark; });
    const auto high = with([](auto& s) { s.contrast = TovrinColorSchemeContrast::increased; });
    const auto still = with([](auto& s) { s.reduceMotion = true; });
    const char* A = detail::kAppearanceNamespace;
    const char* Y = detail::kA11yNamespace;
    const char* I = detail::kInterfaceNamespace;
    // The type of a value counts as much as its content: color-scheme takes an unsigned number
    // from 0 to 2, so 3u and the signed -1 are refused, and high-contrast takes a bool, so 1u is
    // refused. Many accepted rows also end at base, because their value means the default; there
    // only the returned bool tells acceptance from refusal.
    const Case cases[] = {
        {A, "color-scheme", QVariant(1u), true, dark},
        {A, "color-scheme", wrapped(QVariant(1u), 2), true, dark},  // Read wraps twice
        {A, "color-scheme", wrapped(QVariant(0u), 1), true, base},  // no preference
        {A, "color-scheme", wrapped(QVariant(1u), 9), false, base},  // nesting beyond any real reply
        {A, "color-scheme", QVariant(2u), true, base},               // prefer light
        {A, "color-scheme", QVariant(3u), false, base},
        {A, "color-scheme", QVariant(-1), false, base},
        {A, "color-scheme", QVariant(QStringLiteral("prefer-dark")), false, base},
        {A, "color-scheme", QVariant(), false, base},
        {Y, "high-contrast", wrapped(QVariant(true), 2), true, high},
        {Y, "high-contrast", QVariant(false), true, base},
        {Y, "high-contrast", QVariant(1u), false, base},
        {I, "enable-animations", QVariant(false), true, still},
        {I, "enable-animations", wrapped(QVariant(true), 1), true, base},
        {I, "enable-animations", QVariant(QStringLiteral("false")), false, base},
        {I, "color-scheme", QVariant(1u), false, base},  // right key, wrong namespace
        {A, "accent-color", QVariant(1u), false, base},
        {"org.freedesktop.Appearance", "color-scheme", QVariant(1u), false, base},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so that one row's dark scheme cannot carry over into the
        // next.
        TovrinAppearanceSettings s = base;
        EXPECT_EQ(detail::applyPortalSetting(s, QString::fromLatin1(c.ns), QString::fromLatin1(c.key), c.value),
                  c.accepted)
            << c.ns << ' ' << c.key << ' ' << c.value.toString().toStdString();
        EXPECT_EQ(s, c.expected) << c.ns << ' ' << c.key;
    }
}

// The table above starts from light, where writing light and writing nothing look the same.
// Starting from dark separates them: the unknown 7 must leave dark in place, while 0, no
// preference, must actively set light.
TEST(PortalSettingParsing, DarkStaysUntilTheSchemeSaysOtherwise)
{
    TovrinAppearanceSettings s;
    ASSERT_TRUE(detail::applyPortalSetting(s, detail::kAppearanceNamespace, "color-scheme", QVariant(1u)));
    EXPECT_FALSE(detail::applyPortalSetting(s, detail::kAppearanceNamespace, "color-scheme", QVariant(7u)));
    EXPECT_EQ(s.colorScheme, TovrinColorScheme::dark);
    ASSERT_TRUE(detail::applyPortalSetting(s, detail::kAppearanceNamespace, "color-scheme", QVariant(0u)));
    EXPECT_EQ(s.colorScheme, TovrinColorScheme::light);
}

// A portal of our own on a private bus, serving whatever values a test gives it.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The key is the namespace, one space and the setting's key, as Read joins them. Tests fill
    // the map before they create the source, so that its first reads find the values.
    QMap<QString, QVariant> values;  // "namespace key" -> value

public slots:
    // The stored value goes out in two variant layers: one made here by hand, the other the return
    // type itself. This is the shape the parsing table covers with wrapped(..., 2).
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        const auto it = values.find(nameSpace + QLatin1Char(' ') + key);
        if (it == values.end()) {
            // sendErrorReply marks the call as answered, so QtDBus does not send the empty value
            // returned below. It works only while a D-Bus call is being handled.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

signals:
    // Tests emit this directly on the object; exporting all signals in servePortal is what puts it
    // on the bus.
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

// Alternates between checking the condition and handing control to awaitEvents in slices of 20 ms.
// The condition is checked once more at the end, so one that comes true during the last slice
// still counts.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = test::eventWaitMs())
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        test::awaitEvents(20);
    return done();
}

// GoogleTest builds a new fixture for each test, so each gets its own daemon, directory and
// address, and the well-known portal name is free every time.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Any connection may own any name on this bus, which servePortal needs to claim the
        // portal's. With unix:dir the daemon picks the socket name itself inside the temporary
        // directory, so the address is known only once the daemon prints it.
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_dir.path())
                       .toUtf8());
        // Closing writes out the buffered text; the daemon started next must find the whole
        // configuration.
        file.close();
        // Without --nofork the daemon could detach, and terminate in TearDown would no longer
        // reach it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--config-file=") + config});
        ASSERT_TRUE(m_daemon.waitForStarted(test::eventWaitMs())) << "dbus-daemon is needed for this test";
        // Output may arrive in pieces, so this waits for a full line instead of the first bytes.
        ASSERT_TRUE(waitUntil([&] { return m_daemon.canReadLine(); }));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
    }

    void TearDown() override
    {
        // QtDBus keeps connections by name. If these stayed, the next test's connectToBus would
        // get the old connection back, still tied to the daemon stopped below.
        QDBusConnection::disconnectFromBus(QStringLiteral("design-portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("design-client"));
        m_daemon.terminate();
        m_daemon.waitForFinished(test::eventWaitMs());
    }

    // Registers the object before claiming the service name, so whoever sees the name also finds
    // the object. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value. Callers may drop the returned handle: QtDBus holds the connection under its name
    // until TearDown. The portal stays owned by the test.
    QDBusConnection servePortal(FakePortal* portal)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("design-portal"));
        EXPECT_TRUE(bus.isConnected());
        EXPECT_TRUE(bus.registerObject(QString::fromLatin1(detail::kPortalPath), portal,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        EXPECT_TRUE(bus.registerService(QString::fromLatin1(detail::kPortalService)));
        return bus;
    }

    // A second named connection makes calls and signals travel through the daemon, as they would
    // between two processes.
    QDBusConnection client() { return QDBusConnection::connectToBus(m_address, QStringLiteral("design-client")); }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

TEST_F(PrivateBus, ReadsEverySettingAndKeepsOurPreferences)
{
    FakePortal portal;
    portal.values[QStringLiteral("org.freedesktop.appearance color-scheme")] = QVariant(1u);
    portal.values[QStringLiteral("org.gnome.desktop.a11y.interface high-contrast")] = QVariant(true);
    portal.values[QStringLiteral("org.gnome.desktop.interface enable-animations")] = QVariant(false);
    servePortal(&portal);

    // These two flags come from the caller and not from the portal: reduceTransparency first,
    // differentiateWithoutColor second. Both must survive the portal's answers.
    TovrinPortalAppearanceSource source(client(), TovrinAppearancePreferences{true, false});
    ASSERT_TRUE(waitUntil([&] { return source.initialReadsFinished(); }));
    const TovrinAppearanceSettings s = source.settings();
    EXPECT_EQ(s.colorScheme, TovrinColorScheme::dark);
    EXPECT_EQ(s.contrast, TovrinColorSchemeContrast::increased);
    EXPECT_TRUE(s.reduceMotion);
    EXPECT_TRUE(s.reduceTransparency);
    EXPECT_FALSE(s.differentiateWithoutColor);
}

// Reading high contrast or animations gets the NotFound error here. A failed read must still count
// as finished, or the wait below would time out.
TEST_F(PrivateBus, MissingKeysKeepTheirDefaults)
{
    FakePortal portal;
    portal.values[QStringLiteral("org.freedesktop.appearance color-scheme")] = QVariant(1u);
    servePortal(&portal);

    TovrinPortalAppearanceSource source(client());
    ASSERT_TRUE(waitUntil([&] { return source.initialReadsFinished(); }));
    TovrinAppearanceSettings expected;
    expected.colorScheme = TovrinColorScheme::dark;
    EXPECT_EQ(source.settings(), expected);
}

TEST_F(PrivateBus, FollowsSettingChangedAndIgnoresGarbledValues)
{
    FakePortal portal;
    servePortal(&portal);
    TovrinPortalAppearanceSource source(client());
    ASSERT_TRUE(waitUntil([&] { return source.initialReadsFinished(); }));
    std::vector<TovrinAppearanceSettings> seen;
    // Connected only after the initial reads, so the list holds nothing but changes caused by the
    // signals below.
    QObject::connect(&source, &TovrinAppearanceSettingsSource::settingsChanged,
                     [&](const TovrinAppearanceSettings& s) { seen.push_back(s); });

    // D-Bus keeps the order of messages from one sender. Once the valid value below has arrived,
    // this string has been handled too, and seen[0] being dark shows that it was not reported.
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(QStringLiteral("dark")));
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(QVariant(1u)));
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    // The same value again is no change.
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(QVariant(1u)));
    // Also serves as a marker behind the repeated value: had the repeat been reported, it would
    // sit at seen[1], without reduceMotion.
    emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                               QDBusVariant(QVariant(false)));
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 2; }));
    waitUntil([] { return false; }, 100);  // a short period: no third change follows
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].colorScheme, TovrinColorScheme::dark);
    EXPECT_FALSE(seen[0].reduceMotion);
    EXPECT_TRUE(seen[1].reduceMotion);
}

// The daemon runs but nobody owns the portal's name, so the reads come back as errors instead of
// values.
TEST_F(PrivateBus, NoPortalOnTheBusMeansLightStandardAndFlagsOff)
{
    TovrinPortalAppearanceSource source(client());
    ASSERT_TRUE(waitUntil([&] { return source.initialReadsFinished(); }));
    EXPECT_EQ(source.settings(), TovrinAppearanceSettings{});
}

TEST(PortalAppearanceSource, NoBusAtAllMeansDefaults)
{
    // A QDBusConnection made from an unknown name is simply not connected; no bus is contacted.
    TovrinPortalAppearanceSource source(QDBusConnection(QStringLiteral("never-connected")));
    bool done = false;
    // The connection is made after the constructor has returned, so the source has to announce the
    // end of its reads later, from the event loop. A signal sent during construction would be
    // missed and the wait would time out.
    QObject::connect(&source, &TovrinPortalAppearanceSource::initialReadsDone, [&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(source.settings(), TovrinAppearanceSettings{});
}

// No events are processed between the calls and the count, so settingsChanged has to be emitted
// within setPreferences itself. The second call brings equal values and must stay silent.
TEST(PortalAppearanceSource, PreferenceChangesAreReportedOnce)
{
    TovrinPortalAppearanceSource source(QDBusConnection(QStringLiteral("never-connected")));
    int changes = 0;
    QObject::connect(&source, &TovrinAppearanceSettingsSource::settingsChanged, [&] { ++changes; });
    source.setPreferences({false, true});
    source.setPreferences({false, true});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(source.settings().differentiateWithoutColor);
}

}  // namespace
}  // namespace tovrin

#include "appearance_settings_source_test.moc"
