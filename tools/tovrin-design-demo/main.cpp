// tovrin-design-demo: one window with every design role and decoration.
//   tovrin-design-demo [--dark] [--increase-contrast] [--reduce-transparency]
//                      [--reduce-motion] [--differentiate-without-color]
//                      [--width W] [--screenshot FILE.png] [--dump FILE.json] [--quit-after MS]
//                      [--page design|background-intelligence|clip-provenance|document-viewer] [--ui-testing]
// The background-intelligence page is the settings panel (560 wide unless
// --width says otherwise); it works on this installation's login item, or
// on an in-memory one with --ui-testing. The clip-provenance page is the
// provenance card and the selection span lane over sample data (420 wide).
// The document-viewer page is the document viewer over a folder of sample
// documents with its first one open (900 wide); with --ui-testing its
// probes show and launches are only recorded.
// Exit status 0, 1 when a screenshot or dump cannot be written, 2 on bad options.
// Probes for tests: "design-demo.state" is "ready" once the window is laid out,
// "design-demo.typed" is the text of the tag-name field, "app.focus" the
// control that has the keyboard (as the application's). With
// TOVRIN_UI_TEST_PROBES=1 the field starts focused and selected, so typed
// text replaces it; Ctrl+Q quits.

#include "clip_provenance_demo.h"
#include "document_viewer_demo.h"
#include "design_demo_window.h"

#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_types.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QLibrary>
#include <QLineEdit>
#include <QPixmap>
#include <QSaveFile>
#include <QShortcut>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

namespace {

// Lists the window first and then its descendants at every depth, since findChildren searches
// recursively by default. The result is flat: nesting is not recorded, only positions.
QJsonArray dumpWidgets(QWidget* window)
{
    QJsonArray widgets;
    QList<QWidget*> all{window};
    all += window->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // Positions are relative to the window, not to the parent: a label at (5, 10) inside a box
        // at (20, 100) is written as (25, 110). The window itself is the origin, so its place on
        // the screen does not enter the dump.
        const QPoint topLeft = w == window ? QPoint(0, 0) : w->mapTo(window, QPoint(0, 0));
        QJsonObject item;
        item[QStringLiteral("objectName")] = w->objectName();
        item[QStringLiteral("class")] = QString::fromLatin1(w->metaObject()->className());
        item[QStringLiteral("geometry")] = QJsonObject{{QStringLiteral("x"), topLeft.x()},
                                                       {QStringLiteral("y"), topLeft.y()},
                                                       {QStringLiteral("width"), w->width()},
                                                       {QStringLiteral("height"), w->height()}};
        // False as well when an ancestor is hidden, so the dump is only meaningful after the
        // window has been shown.
        item[QStringLiteral("visible")] = w->isVisible();
        widgets.append(item);
    }
    return widgets;
}

bool writeDump(QWidget* window, const QString& path)
{
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed dump
    // leaves an earlier file as it was. A failed write() also makes commit() return false, which
    // is why the write's own result is not looked at.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject root{{QStringLiteral("widgets"), dumpWidgets(window)}};
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return file.commit();
}

void fail(const QString& message)
{
    std::fprintf(stderr, "tovrin-design-demo: %s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to exist before the first widget or the palette call; it also removes the options Qt
    // itself understands from the arguments.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tovrin-design-demo"));
    // A fixed built-in style keeps screenshots from depending on the desktop's theme.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows every design role and decoration."));
    parser.addHelpOption();
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Dark colour scheme."));
    const QCommandLineOption contrast(QStringLiteral("increase-contrast"), QStringLiteral("Increased contrast."));
    const QCommandLineOption transparency(QStringLiteral("reduce-transparency"), QStringLiteral("Reduce transparency."));
    const QCommandLineOption motion(QStringLiteral("reduce-motion"), QStringLiteral("Reduce motion."));
    const QCommandLineOption noColor(QStringLiteral("differentiate-without-color"),
                                     QStringLiteral("Differentiate without colour."));
    const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Window width in pixels."), QStringLiteral("W"),
                                   QStringLiteral("1180"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window as PNG."),
                                        QStringLiteral("FILE.png"));
    const QCommandLineOption dump(QStringLiteral("dump"), QStringLiteral("Write every widget as JSON."),
                                  QStringLiteral("FILE.json"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("Quit after MS milliseconds."),
                                       QStringLiteral("MS"));
    const QCommandLineOption page(QStringLiteral("page"), QStringLiteral("The page: design, background-intelligence, clip-provenance or document-viewer."),
                                  QStringLiteral("NAME"), QStringLiteral("design"));
    const QCommandLineOption uiTesting(QStringLiteral("ui-testing"),
                                       QStringLiteral("The UI-testing mode: an in-memory login item, the document viewer's probes."));
    parser.addOptions({dark, contrast, transparency, motion, noColor, width, screenshot, dump, quitAfter, page, uiTesting});
    // parse() is used instead of process(), which would end the program by itself on a bad option;
    // this way the exit status is 2. In return, help has to be handled by hand below.
    if (!parser.parse(QApplication::arguments())) {
        fail(parser.errorText());
        return 2;
    }
    // showHelp() prints the text and ends the process, so nothing after it runs.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) {
        fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
        return 2;
    }
    const QString pageName = parser.value(page);
    const bool backgroundPage = pageName == QStringLiteral("background-intelligence");
    const bool provenancePage = pageName == QStringLiteral("clip-provenance");
    const bool documentPage = pageName == QStringLiteral("document-viewer");
    // Checked before any widget is made, so a misspelt page name ends with status 2 and not with
    // the default page.
    if (!backgroundPage && !provenancePage && !documentPage && pageName != QStringLiteral("design")) {
        fail(QStringLiteral("--page is design, background-intelligence, clip-provenance or document-viewer"));
        return 2;
    }
    bool ok = false;
    // An explicit --width wins on every page. The isSet() test is needed because value() returns
    // the option's default, 1180, even when the option was not given; without it the narrower
    // pages would never get their own widths. The design page falls through to that default.
    const QString widthText = parser.isSet(width)   ? parser.value(width)
                              : backgroundPage      ? QStringLiteral("560")
                              : provenancePage      ? QStringLiteral("420")
                              : documentPage        ? QStringLiteral("900")
                                                    : parser.value(width);
    const int widthPx = widthText.toInt(&ok);
    // Text that is not a number clears ok, so "wide" fails here just as 199 does; 200 and 10000
    // themselves are accepted.
    if (!ok || widthPx < 200 || widthPx > 10000) {
        fail(QStringLiteral("--width needs a number of pixels from 200 to 10000"));
        return 2;
    }
    // Stays at -1 when no timer is wanted. Zero is a valid delay, which is why the later test is
    // for zero or more.
    int quitAfterMs = -1;
    if (parser.isSet(quitAfter)) {
        quitAfterMs = parser.value(quitAfter).toInt(&ok);
        if (!ok || quitAfterMs < 0) {
            fail(QStringLiteral("--quit-after needs a number of milliseconds"));
            return 2;
        }
    }

    tovrin::TovrinAppearanceSettings settings;
    settings.colorScheme = parser.isSet(dark) ? tovrin::TovrinColorScheme::dark : tovrin::TovrinColorScheme::light;
    settings.contrast = parser.isSet(contrast) ? tovrin::TovrinColorSchemeContrast::increased
                                               : tovrin::TovrinColorSchemeContrast::standard;
    settings.reduceTransparency = parser.isSet(transparency);
    settings.reduceMotion = parser.isSet(motion);
    settings.differentiateWithoutColor = parser.isSet(noColor);
    // Declared before the window, and so destroyed after it: the design root, a child of the
    // window, is given a pointer to this source.
    tovrin::TovrinFixedAppearanceSource source(settings);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tovrin design system"));
    // Installed before a page is built, because the page builders read the design context from the
    // window. The palette below comes from the same context, so standard Qt controls match the
    // decorated ones.
    auto* root = new tovrin::TovrinDesignRootModifier(&window, &source);
    QApplication::setPalette(tovrin::tovrinPalette(root->context()));
    if (backgroundPage) {
        window.setWindowTitle(QStringLiteral("Background Intelligence"));
        // Passes on the complete command line, from which the panel's model picks up --ui-testing
        // by itself; the other page that uses this option gets it as a flag.
        tovrin::buildBackgroundIntelligenceDemo(&window, QApplication::arguments());
        window.resize(widthPx, 440);
    } else if (documentPage) {
        window.setWindowTitle(QStringLiteral("Document viewer"));
        // The module is looked for beside the executable, not in the working directory. QLibrary
        // adds the platform's own prefix and suffix when the plain name is not found.
        QLibrary module(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                        QLatin1String(tovrin::kDocumentViewerDemoModule));
        // resolve() loads the library on demand and returns null when either the file or the
        // symbol is missing, so one test covers both and errorString() tells which.
        const auto build = reinterpret_cast<tovrin::BuildDocumentViewerDemo>(
            module.resolve(tovrin::kDocumentViewerDemoEntry));
        if (!build) {
            fail(QStringLiteral("cannot load the document viewer page: %1").arg(module.errorString()));
            return 1;
        }
        // The module object goes out of scope after this block, but QLibrary does not unload on
        // destruction, so the page's code stays available while the window runs.
        build(&window, parser.isSet(uiTesting));
        window.resize(widthPx, 600);
    } else if (provenancePage) {
        window.setWindowTitle(QStringLiteral("Clip provenance"));
        tovrin::buildClipProvenanceDemo(&window);
        // The content wraps, so its height depends on the width: a narrower window needs a taller
        // one to show everything. The layout is asked for that height before the window is shown.
        window.resize(widthPx, window.layout()->totalHeightForWidth(widthPx));
    } else {
        tovrin::buildDesignDemo(&window);
        window.resize(widthPx, window.layout()->totalHeightForWidth(widthPx));
    }

    // Created without a text; it says "ready" only after the first layout and after any requested
    // files have been written, so a test can wait on it.
    auto* state = new tovrin::Probe(QStringLiteral("design-demo.state"), &window);
    auto* typed = new tovrin::Probe(QStringLiteral("design-demo.typed"), &window);
    auto* field = window.findChild<QLineEdit*>(QString::fromStdString(tovrin::InteractionID::Tags::name(false)));
    // Only a page that contains the tag-name field passes this test; on the others the probe
    // exists but gets no text.
    if (field) {
        // textChanged reports only later edits, so the starting text is copied by hand.
        typed->setText(field->text());
        QObject::connect(field, &QLineEdit::textChanged, typed, &tovrin::Probe::setText);
    }
    // As the application's: flows press keys once a control holds the keyboard.
    tovrin::addKeyboardFocusProbe(QStringLiteral("app.focus"), &window);
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window);
    QObject::connect(quit, &QShortcut::activated, &app, [] { QCoreApplication::exit(0); });
    window.show();
    if (tovrin::Probe::publishesToWindowSystem()) {
        // Keys sent from outside go to the active window.
        window.activateWindow();
        // Selecting everything after taking the focus makes the first typed character replace the
        // sample text instead of being added to it.
        if (field) {
            field->setFocus();
            field->selectAll();
        }
    }

    const QString screenshotPath = parser.value(screenshot);
    const QString dumpPath = parser.value(dump);
    int status = 0;
    // Queued so that it runs once the event loop has started, when the window has been shown.
    // Capturing locals by reference works because main stays inside exec() until the program ends.
    QTimer::singleShot(0, &window, [&] {
        // Applies pending geometry first; the events that result, such as resizes and paints, are
        // then handled before anything is captured.
        window.layout()->activate();
        QCoreApplication::processEvents();
        // An empty path means the option was not given, and the window is then not grabbed at all.
        // A failure here does not stop the dump below from being tried; either failure sets the
        // status to 1.
        if (!screenshotPath.isEmpty() && !window.grab().save(screenshotPath, "PNG")) {
            fail(QStringLiteral("cannot write %1").arg(screenshotPath));
            status = 1;
        }
        if (!dumpPath.isEmpty() && !writeDump(&window, dumpPath)) {
            fail(QStringLiteral("cannot write %1").arg(dumpPath));
            status = 1;
        }
        // A failed write ends the program at once with status 1, even when --quit-after was not
        // given, and "ready" is then not published.
        if (status != 0)
            QCoreApplication::exit(status);
        else
            state->setText(QStringLiteral("ready"));
    });
    // The status is read when the timer fires, not when it is set up, so the exit code reflects
    // what the first timer found.
    if (quitAfterMs >= 0)
        QTimer::singleShot(quitAfterMs, &app, [&] { QCoreApplication::exit(status); });
    return QApplication::exec();
}
