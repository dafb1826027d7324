// The isolated web preview from outside: the navigation table and the
// request rule on given URLs, and its two views in the ui shot gallery
// (an HTML page that reaches for the network and a two-page PDF).
#include "command_registry.h"

#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/web_document_fixtures.h"

#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/documentrendering/web_document_policy.h"
#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"
#include "Tovrin/documentviewer/web_engine_preparation.h"
#include "Tovrin/documentviewer/webpage_ui/isolated_web_page.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QElapsedTimer>

#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

std::filesystem::path documentOption(const Arguments& a) {
    const std::string document = a.required("document");
    if (document.empty() || document.front() != '/') throw CommandError("--document takes an absolute path", 2);
    return document;
}

// A URL written percent-encoded or as its path reads: the bytes a URL never
// holds as they are (controls, spaces, anything outside ASCII, UTF-8 or not)
// are encoded here; the escapes already written are kept.
QUrl urlArgument(const std::string& text) {
    QByteArray encoded;
    for (const unsigned char byte : text) {
        if (byte > 0x20 && byte < 0x7F) encoded += static_cast<char>(byte);
        else encoded += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
    }
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty()) throw CommandError("not an absolute URL: " + text, 2);
    return url;
}

std::string urlText(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

int webPolicyCommand(Arguments& a) {
    const auto document = documentOption(a);
    const QUrl url = urlArgument(a.required("url"));
    const std::string type = a.required("type");
    const std::string frame = a.value("frame").value_or("main");
    if (type != "link" && type != "other") throw CommandError("--type takes link or other", 2);
    if (frame != "main" && frame != "sub") throw CommandError("--frame takes main or sub", 2);
    const auto decision =
        decideWebNavigation(type == "link" ? WebNavigationType::linkActivated : WebNavigationType::other, url,
                            frame == "main", fileUrlFromPath(document));
    Json host = decision.activateLink ? Json{{"effect", "onActivateLink"}, {"url", urlText(*decision.activateLink)}}
                                      : Json{{"effect", "none"}};
    printJson({{"decision", decision.allow ? "allow" : "cancel"},
               {"sameDocument", isSameDocument(url, fileUrlFromPath(document))},
               {"host", host}});
    return 0;
}

int webInterceptCommand(Arguments& a) {
    const auto document = documentOption(a);
    if (a.positional().empty()) throw CommandError("usage: document web-intercept --document PATH URL...", 2);
    const WebDocumentRequestRule rule(document);
    Json results = Json::array();
    for (const auto& text : a.positional()) {
        const auto verdict = rule.verdict(urlArgument(text));
        results.push_back({{"url", text}, {"verdict", verdict.allowed ? "allow" : "block"}, {"reason", verdict.reason}});
    }
    printJson({{"ruleList", std::string(kRemoteBlockRuleListIdentifier)}, {"results", results}});
    return 0;
}

// A preview of a fixture made now, shown and waited for until its page has loaded.
std::unique_ptr<QWidget> loadedPreview(ViewFixture& fixture, const std::filesystem::path& document) {
    prepareIsolatedWebEngine();
    auto& find = fixture.make<WebDocumentFindController>();
    auto preview = std::make_unique<IsolatedWebDocumentPreview>(&find, makeIsolatedWebPage);
    auto done = std::make_shared<bool>(false);
    preview->onLoaded = [done] { *done = true; };
    preview->onFailure = [done](const DocumentPreviewError&) { *done = true; };
    preview->setAttribute(Qt::WA_DontShowOnScreen);
    preview->resize(640, 480);
    preview->show();
    preview->update(document, std::nullopt);
    QElapsedTimer timer;
    timer.start();
    while (!*done && timer.elapsed() < test::eventWaitMs()) tovrin::awaitEvents(10);
    // The first frame is drawn after the load ends.
    for (timer.restart(); timer.elapsed() < 400;) tovrin::awaitEvents(10);
    return preview;
}

const ViewGalleryEntry kWebHtml(
    "document.web.html", "The isolated web preview: an HTML page whose remote and outside references all stay unloaded",
    QSize(640, 480), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        auto& folder = fixture.make<test::TempFolder>();
        // Port 9 (discard): nothing is fetched from it anyway.
        return loadedPreview(fixture, test::makeWebDocumentFixture(folder.path(), "127.0.0.1:9").page);
    });

const ViewGalleryEntry kWebPdf("document.web.pdf", "The isolated web preview showing a two-page PDF", QSize(640, 480),
                               [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                   auto& folder = fixture.make<test::TempFolder>();
                                   return loadedPreview(fixture, test::makeTwoPagePdf(folder / "two.pdf"));
                               });

}  // namespace

TOVRIN_DEV_COMMAND("document web-policy",
                   "The isolated web preview's navigation decision: --document PATH --url U --type link|other "
                   "[--frame main|sub]; prints allow or cancel and what the host gets",
                   {}, webPolicyCommand);
TOVRIN_DEV_COMMAND("document web-intercept",
                   "The isolated web preview's request rule for the page of --document PATH: block or allow, with "
                   "the reason, for each URL...",
                   {}, webInterceptCommand);
