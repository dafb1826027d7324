#pragma once
// Documents for the isolated web preview, made at run time: an HTML page
// that reaches for every network and every file it should not (pictures,
// fonts and frames over http and https, preconnect and prefetch hints, a
// ping, a refresh, a picture outside its folder, a link out of it, a FIFO
// and an archive in it), and a two-page PDF with a word on each page.

#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace tovrin::test {

struct WebDocumentFixture {
    std::filesystem::path page;     // <root>/docs/page.html
    std::filesystem::path outside;  // <root>/outside, which the page must never read
};

// remote: "127.0.0.1:PORT" of a server that must see no connection.
inline WebDocumentFixture makeWebDocumentFixture(const std::filesystem::path& root, const std::string& remote) {
    const auto docs = root / "docs";
    const auto outside = root / "outside";
    std::filesystem::create_directories(docs);
    std::filesystem::create_directories(outside);
    const std::string http = "http://" + remote;
    const std::string https = "https://" + remote;
    std::ofstream(outside / "secret.png") << "not a picture";
    std::ofstream(outside / "frame.html") << "<p>outside</p>";
    std::filesystem::create_symlink(outside / "secret.png", docs / "link-out.png");
    ::mkfifo((docs / "pipe.png").c_str(), 0600);
    std::ofstream(docs / "archive.zip", std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
    std::ofstream(docs / "frame.html") << "<body style='margin:0;background:#dfe8f5'><p>A frame inside the folder.</p></body>";
    std::ofstream(docs / "other.html") << "<p>another page</p>";
    // A base elsewhere turns every relative reference remote.
    std::ofstream(docs / "based.html") << "<html><head><base href='" << http << "/'><link rel='stylesheet' "
                                       << "href='s.css'></head><body><img src='a.png'><iframe src='f.html'>"
                                       << "</iframe><p>based elsewhere</p></body></html>";
    std::ofstream(docs / "style.css") << "@import url(\"" << http << "/imported.css\");\n"
                                      << "@font-face { font-family: Remote; src: url(\"" << https << "/font.woff\"); }\n"
                                      << "body { margin: 0; font: 15px 'DejaVu Sans', sans-serif; color: #1d2330; }\n"
                                      << "h1 { background: url(\"" << https << "/banner.png\"); font-family: Remote, "
                                      << "'DejaVu Sans'; font-size: 22px; margin: 12px; }\n"
                                      << "a.block { display: block; height: 40px; line-height: 40px; padding: 0 12px; "
                                      << "border-bottom: 1px solid #ccd; }\n";
    std::ofstream(docs / "page.html")
        << "<!doctype html><html><head><meta charset='utf-8'>"
        << "<meta http-equiv='refresh' content='0; url=other.html'>"
        << "<link rel='preconnect' href='" << http << "/'>"
        << "<link rel='dns-prefetch' href='" << http << "/'>"
        << "<link rel='stylesheet' href='style.css'>"
        << "<link rel='stylesheet' href='" << http << "/remote.css'>"
        << "<title>Isolated</title></head><body>"
        << "<a class='block' href='other.html'>Another file in the folder</a>"
        << "<a class='block' href='mailto:someone@example.com'>Write a mail</a>"
        << "<a class='block' href='third.html' ping='" << http << "/ping'>A link with a ping</a>"
        << "<a class='block' href='#bottom'>Down to the end of this page</a>"
        << "<h1 id='top'>An HTML document, isolated</h1>"
        << "<p style='margin:12px'>Its scripts do not run and nothing is fetched: the needle is in this "
        << "sentence, and another needle in the next.</p>"
        << "<p style='margin:12px'><img src='" << http << "/a.png' alt='http'><img src='" << https
        << "/b.png' alt='https'><img src='file://" << (outside / "secret.png").string() << "' alt='absolute'>"
        << "<img src='../outside/secret.png' alt='parent'><img src='link-out.png' alt='link'>"
        << "<img src='pipe.png' alt='fifo'></p>"
        << "<iframe src='frame.html' style='margin:12px;width:300px;height:60px;border:1px solid #99a'></iframe>"
        << "<iframe src='../outside/frame.html' width=10 height=10></iframe>"
        << "<iframe src='archive.zip' width=10 height=10></iframe>"
        << "<iframe src='" << http << "/frame' width=10 height=10></iframe>"
        << "<script>document.title = 'script ran';</script>"
        << "<div style='height:1600px'></div><p id='bottom'>The end.</p></body></html>";
    return {docs / "page.html", outside};
}

// Two A4 pages: "alpha" on the first, "bravo" on the second.
inline std::filesystem::path makeTwoPagePdf(const std::filesystem::path& file) {
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(28);
    painter.setFont(font);
    painter.drawText(QPointF(72, 120), QStringLiteral("alpha: the first page"));
    writer.newPage();
    painter.drawText(QPointF(72, 120), QStringLiteral("bravo: the second page"));
    painter.end();
    return file;
}

}  // namespace tovrin::test
