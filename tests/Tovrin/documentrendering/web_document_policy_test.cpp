// The isolated web preview's rules: the navigation table, the same-document
// test and the request rule against a real folder with links, a FIFO and
// names that are not UTF-8.
#include "Tovrin/documentrendering/web_document_policy.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/stat.h>

namespace tovrin {
namespace {

using test::TempFolder;

QUrl url(const char* text) { return QUrl(QString::fromUtf8(text)); }

// Resolves links and dot segments through the file system, independently of the rule under test.
// The path must exist; the error_code overload turns a failure into std::nullopt instead of an
// exception.
std::optional<std::string> realPathOf(const std::filesystem::path& path) {
    std::error_code error;
    const auto canonical = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    return canonical.string();
}

TEST(WebDocumentPolicy, SameDocumentIgnoresFragmentsAndDotSegmentsOnly) {
    // "%61" is "a" and "%2E" is ".", so those candidates name the loaded path in another spelling.
    // A query, another scheme or a host makes a different document even when the path is equal.
    const std::optional<QUrl> loaded = url("file:///notes/a.html");
    struct Case {
        const char* candidate;
        bool same;
    } cases[] = {
        {"file:///notes/a.html", true},
        {"file:///notes/a.html#intro", true},
        {"file:///notes/./b/../a.html#x", true},
        {"file:///notes/%61.html#x", true},
        {"file:///notes/a%2Ehtml", true},
        {"file:///notes/b.html", false},
        {"file:///notes/a.html?q=1", false},
        {"https://notes/a.html", false},
        {"file://host/notes/a.html", false},
        {"about:blank", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSameDocument(url(c.candidate), loaded), c.same) << c.candidate;
    // With nothing loaded there is no document to be the same as, so the answer is false.
    EXPECT_FALSE(isSameDocument(url("file:///notes/a.html"), std::nullopt));
    // The fragment is ignored on the loaded side too, so a page opened at one anchor can move to
    // another.
    EXPECT_TRUE(isSameDocument(url("file:///notes/a.html#top"), url("file:///notes/a.html#other")));
}

TEST(WebDocumentPolicy, NavigationTable) {
    using T = WebNavigationType;
    const std::optional<QUrl> loaded = url("file:///notes/a.html");
    // The last two columns exclude each other: no row both allows a navigation and hands its link
    // to the host. A clicked link to another place is cancelled and handed over, in a subframe as
    // well, while a navigation of another type is simply allowed or dropped. A missing or empty
    // candidate is neither allowed nor handed over.
    struct Case {
        T type;
        std::optional<QUrl> candidate;
        bool mainFrame;
        bool allow;
        bool handed;
    } cases[] = {
        {T::linkActivated, url("file:///notes/a.html#s2"), true, true, false},
        {T::linkActivated, std::nullopt, true, false, false},
        {T::linkActivated, QUrl(), true, false, false},
        {T::linkActivated, url("file:///notes/b.html"), true, false, true},
        {T::linkActivated, url("https://example.com/"), true, false, true},
        {T::linkActivated, url("mailto:a@example.com"), true, false, true},
        {T::linkActivated, url("file:///notes/b.html"), false, false, true},
        {T::other, std::nullopt, true, false, false},
        {T::other, url("https://example.com/"), false, false, false},
        {T::other, url("data:text/html,x"), false, false, false},
        {T::other, url("file:///notes/frame.html"), false, true, false},
        {T::other, url("file:///notes/b.html"), true, false, false},  // a form or a refresh
        {T::other, url("file:///notes/a.html#x"), true, true, false},
    };
    for (const auto& c : cases) {
        const auto decision = decideWebNavigation(c.type, c.candidate, c.mainFrame, loaded);
        // Gives failures a readable label, since a row may have no URL at all.
        const auto text = c.candidate ? c.candidate->toString().toStdString() : std::string("(none)");
        EXPECT_EQ(decision.allow, c.allow) << text;
        EXPECT_EQ(decision.activateLink.has_value(), c.handed) << text;
        // The host must get the URL exactly as the page named it.
        if (c.handed) { EXPECT_EQ(*decision.activateLink, *c.candidate); }
    }
    // Before any load nothing but a subframe file is allowed, and every link goes to the host.
    EXPECT_FALSE(decideWebNavigation(T::other, url("file:///notes/a.html"), true, std::nullopt).allow);
    // Even a fragment link goes to the host here, because without a loaded document it cannot
    // count as a jump within the page.
    EXPECT_TRUE(decideWebNavigation(T::linkActivated, url("file:///notes/a.html#x"), true, std::nullopt).activateLink);
}

TEST(WebDocumentPolicy, RemoteRuleListIsThreeBlockRulesInOrder) {
    // The request rule's refusal reasons quote this identifier and the url-filter patterns, so a
    // change here also affects the reasons expected further down.
    EXPECT_EQ(kRemoteBlockRuleListIdentifier, "tovrin-document-remote-block-v1");
    // Compared as exact text, so spacing and order count. The optional "s" lets three rules cover
    // five schemes: http, https, ws, wss and ftp.
    EXPECT_EQ(remoteBlockRuleListJson(),
              R"([{"trigger":{"url-filter":"^https?://"},"action":{"type":"block"}},)"
              R"({"trigger":{"url-filter":"^wss?://"},"action":{"type":"block"}},)"
              R"({"trigger":{"url-filter":"^ftp://"},"action":{"type":"block"}}])");
}

// Builds a small real folder for the request rule: docs holds the page and what it may load, and
// outside is its sibling that must stay out of reach. Real files are needed because the verdict
// depends on links, file types and whether a path exists.
class WebDocumentRequestRuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_root / "docs" / "sub");
        std::filesystem::create_directories(m_root / "outside");
        write(m_root / "docs" / "page.html");
        write(m_root / "docs" / "sub" / "pic.png");
        // The bytes FF and FE cannot occur in UTF-8, so this name survives only if paths are
        // carried as bytes and not converted through QString.
        write(m_root / "docs" / "\xFF\xFEname.png");
        write(m_root / "outside" / "secret.txt");
        std::filesystem::create_symlink(m_root / "outside" / "secret.txt", m_root / "docs" / "link-out.txt");
        // A link to a folder lets a path go out through its middle: docs/dir-out/secret.txt looks
        // as if it were inside docs.
        std::filesystem::create_symlink(m_root / "outside", m_root / "docs" / "dir-out");
        // A relative target is resolved from the link's own folder, so this leads to
        // docs/sub/pic.png and stays inside.
        std::filesystem::create_symlink("sub/pic.png", m_root / "docs" / "link-in.png");
        // Opening a FIFO to read can block until a writer appears, so the rule has to refuse it by
        // its type. A failure here is fatal and keeps the test body from running.
        ASSERT_EQ(::mkfifo((m_root / "docs" / "pipe").c_str(), 0600), 0);
    }
    // The temporary stream is closed at the end of the statement, so the one-byte file is complete
    // on return. The parent folder must exist already.
    static void write(const std::filesystem::path& path) { std::ofstream(path) << "x"; }
    // Uses fileUrlFromPath so that names that are not UTF-8 reach the rule with their bytes
    // intact.
    QUrl file(const std::string& relative) const { return fileUrlFromPath(m_root / relative); }

    TempFolder m_root;
};

TEST_F(WebDocumentRequestRuleTest, AllowsOnlyInlineContentAndRegularFilesInsideTheFolder) {
    const WebDocumentRequestRule rule(m_root / "docs" / "page.html");
    const std::string folder = (m_root / "docs").string();
    // Inline schemes are allowed without a file, and a file URL must resolve to a regular file
    // below docs. The reasons tell the refusals apart: a 300-byte name is too long rather than
    // missing, and "%00" gives no local path because a path cannot hold a NUL. QUrl lowercases
    // schemes, so "HTTPS" is reported as "https", and an empty URL leaves nothing after the colon.
    struct Case {
        QUrl url;
        bool allowed;
        const char* reason;
    } cases[] = {
        {file("docs/page.html"), true, "inside the document's folder"},
        {file("docs/page.html").resolved(QUrl("#frag")), true, "inside the document's folder"},
        {file("docs/sub/pic.png"), true, "inside the document's folder"},
        {file("docs/link-in.png"), true, "inside the document's folder"},
        {file("docs/\xFF\xFEname.png"), true, "inside the document's folder"},
        {url("data:image/png;base64,AAAA"), true, "data URL"},
        {url("blob:file:///0f0e"), true, "blob URL"},
        {url("about:blank"), true, "about:blank"},
        {url("about:srcdoc"), false, "about page other than about:blank"},
        {file("outside/secret.txt"), false, "outside the document's folder"},
        {QUrl::fromEncoded(fileUrlFromPath(m_root / "docs").toEncoded() + "/../outside/secret.txt"), false,
         "outside the document's folder"},
        {file("docs/link-out.txt"), false, "outside the document's folder"},
        {file("docs/dir-out/secret.txt"), false, "outside the document's folder"},
        {url("file:///etc/hostname"), false, "outside the document's folder"},
        {file("docs/pipe"), false, "not a regular file"},
        {file("docs/sub"), false, "not a regular file"},
        {file("docs/missing.png"), false, "missing or unreadable"},
        {file("docs/" + std::string(5000, 'a')), false, "path too long"},
        {file("docs/" + std::string(300, 'a')), false, "path too long"},  // a name over NAME_MAX
        {url("file://otherhost/etc/hostname"), false, "file URL names a host"},
        {url("file:///docs/a%00b"), false, "not a local path"},
        {url("http://127.0.0.1/x.png"), false, "network scheme http (^https?:// of tovrin-document-remote-block-v1)"},
        {url("HTTPS://example.com/"), false, "network scheme https (^https?:// of tovrin-document-remote-block-v1)"},
        {url("wss://example.com/"), false, "network scheme wss (^wss?:// of tovrin-document-remote-block-v1)"},
        {url("ftp://example.com/f"), false, "network scheme ftp (^ftp:// of tovrin-document-remote-block-v1)"},
        {url("qrc:/x.png"), false, "scheme not allowed: qrc"},
        {url("javascript:alert(1)"), false, "scheme not allowed: javascript"},
        {url("filesystem:file:///x"), false, "scheme not allowed: filesystem"},
        {url("chrome://settings"), false, "scheme not allowed: chrome"},
        {QUrl(), false, "scheme not allowed: "},
    };
    for (const auto& c : cases) {
        const auto verdict = rule.verdict(c.url);
        EXPECT_EQ(verdict.allowed, c.allowed) << c.url.toString().toStdString();
        // Comparing the reason as well catches a URL that is refused by the wrong check, which the
        // flag alone would not show.
        EXPECT_EQ(verdict.reason, c.reason) << c.url.toString().toStdString();
    }
}

TEST_F(WebDocumentRequestRuleTest, TheOpenedDocumentMayItselfBeALink) {
    // The opened page is itself a link to a file outside docs, the same file that link-out.txt
    // leads to.
    std::filesystem::create_symlink(m_root / "outside" / "secret.txt", m_root / "docs" / "opened.html");
    const WebDocumentRequestRule rule(m_root / "docs" / "opened.html");
    // The exception belongs to the path that was opened and not to its target: naming the target
    // directly, or through another link, is still refused below.
    EXPECT_EQ(rule.verdict(file("docs/opened.html")).reason, "the document itself");
    EXPECT_FALSE(rule.verdict(file("docs/link-out.txt")).allowed);
    EXPECT_FALSE(rule.verdict(file("outside/secret.txt")).allowed);
}

TEST_F(WebDocumentRequestRuleTest, AFolderThatCannotBeResolvedAllowsNoFile) {
    // The folder "gone" does not exist, so there is nothing to compare a file with and even an
    // existing regular file is refused. Inline data needs no folder and stays allowed.
    const WebDocumentRequestRule rule(m_root / "gone" / "page.html");
    EXPECT_FALSE(rule.verdict(file("docs/sub/pic.png")).allowed);
    EXPECT_TRUE(rule.verdict(url("data:,x")).allowed);
}

// Qt WebEngine may hand a URL percent-encoded or not: a folder whose name
// has a space and a letter outside ASCII is the same folder either way, and
// its way out is refused either way.
TEST_F(WebDocumentRequestRuleTest, EitherSpellingOfAFolderWithASpaceAndAnUmlautIsTheSameFolder) {
    // C3 9C is the UTF-8 form of the letter U with umlaut; in a URL it may appear as raw bytes, as
    // "%C3%9C" or as "%c3%9c".
    const auto docs = m_root / "Docs \xC3\x9C";
    std::filesystem::create_directories(docs);
    write(docs / "page.html");
    write(docs / "link.txt");
    std::filesystem::create_symlink(m_root / "outside" / "secret.txt", docs / "out.txt");
    const WebDocumentRequestRule rule(docs / "page.html");
    const std::string root = m_root.path().string();
    // The first five rows spell one file inside the folder in different ways. The other four lead
    // out: by "..", by the same dots as "%2E%2E", by a link, and by "%2F" in place of the slashes
    // around the dots.
    struct Case {
        QUrl url;
        bool allowed;
    } cases[] = {
        {fileUrlFromPath(docs / "link.txt"), true},
        {QUrl::fromLocalFile(QString::fromStdString((docs / "link.txt").string())), true},
        {QUrl(QString::fromStdString("file://" + root + "/Docs \xC3\x9C/link.txt")), true},
        {QUrl::fromEncoded(QByteArray::fromStdString("file://" + root + "/Docs%20%c3%9c/link.txt")), true},
        {QUrl::fromEncoded(QByteArray::fromStdString("file://" + root + "/Docs%20\xC3\x9C/link.txt")), true},
        {QUrl(QString::fromStdString("file://" + root + "/Docs \xC3\x9C/../outside/secret.txt")), false},
        {QUrl::fromEncoded(QByteArray::fromStdString("file://" + root + "/Docs%20%C3%9C/%2E%2E/outside/secret.txt")),
         false},
        {QUrl(QString::fromStdString("file://" + root + "/Docs \xC3\x9C/out.txt")), false},
        {QUrl::fromEncoded(QByteArray::fromStdString("file://" + root + "/Docs%20%C3%9C%2F..%2Foutside%2Fsecret.txt")),
         false},
    };
    const std::optional<QUrl> loaded = fileUrlFromPath(docs / "page.html");
    // Upper or lower case in the hex digits, a "./" segment and a fragment must not make the
    // loaded page look like another document.
    for (const char* page : {"/Docs \xC3\x9C/page.html#end", "/Docs%20%C3%9C/page.html", "/Docs%20%c3%9c/page.html#x",
                             "/Docs%20%C3%9C/./page.html"})
        EXPECT_TRUE(isSameDocument(QUrl(QString::fromStdString("file://" + root + page)), loaded)) << page;
    EXPECT_FALSE(isSameDocument(QUrl(QString::fromStdString("file://" + root + "/Docs%20%C3%9C/link.txt")), loaded));
    for (const auto& c : cases) {
        // A URL that does not parse could be refused for that reason alone and would say nothing
        // about the folder check.
        ASSERT_TRUE(c.url.isValid()) << c.url.toString().toStdString();
        const auto verdict = rule.verdict(c.url);
        EXPECT_EQ(verdict.allowed, c.allowed) << c.url.toString().toStdString() << ": " << verdict.reason;
        EXPECT_EQ(verdict.reason, c.allowed ? "inside the document's folder" : "outside the document's folder")
            << c.url.toString().toStdString();
    }
}

// Whatever path a page names, an allowed file resolves inside the folder (or is the document).
TEST_F(WebDocumentRequestRuleTest, NoPathOfDotsAndLinksReachesOutsideTheFolder) {
    // Tries 3000 random paths that start in docs and checks the allowed ones against the file
    // system. It makes no claim about refused paths; the tables above cover those.
    const WebDocumentRequestRule rule(m_root / "docs" / "page.html");
    // The folder is resolved too, because the temporary folder may itself lie behind a link, and
    // the prefix test below compares resolved paths. SetUp has created docs, so the optional holds
    // a value.
    const std::string folder = *realPathOf(m_root / "docs");
    // The empty segment gives a double slash, and "docs" and "outside" let a path climb with ".."
    // and come down again on either side.
    const char* segments[] = {"..", ".", "sub", "link-out.txt", "dir-out", "link-in.png", "page.html", "docs",
                              "outside", "secret.txt", "pic.png", "", "pipe"};
    // A fixed seed repeats the same walk on each run. The numbers are reduced with % because the
    // standard fixes the engine's output but not that of its distributions.
    std::mt19937 random(11);
    int allowed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string path = (m_root / "docs").string();
        // Gives one to six segments.
        const int depth = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < depth; ++i) path += std::string("/") + segments[random() % std::size(segments)];
        const auto verdict = rule.verdict(fileUrlFromPath(path));
        if (!verdict.allowed) continue;
        ++allowed;
        const auto resolved = realPathOf(path);
        ASSERT_TRUE(resolved) << path;
        // rfind with position 0 tests for a prefix. The added slash keeps a sibling whose name
        // merely begins with "docs", and the folder itself, from matching.
        EXPECT_EQ(resolved->rfind(folder + "/", 0), 0u) << path << " -> " << *resolved;
        // The word struct is needed because stat is also the name of a function.
        struct stat status {};
        ASSERT_EQ(::stat(resolved->c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode)) << path;
    }
    // Without a minimum, a rule that refused everything would pass the loop without checking a
    // single path.
    EXPECT_GT(allowed, 50);  // the walk does reach the files inside
}

// Sends random paths to a URL and back. The bytes include '%', '#', '?' and sequences that are not
// UTF-8, so a character left unescaped would cut the path short or change it.
TEST(WebDocumentPolicy, FileUrlsKeepEveryByteOfThePath) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string path = "/";
        const int length = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            // Gives 1 to 255; 0 is left out because a path cannot contain a NUL byte.
            char c = static_cast<char>(1 + random() % 255);
            path += c;
        }
        const auto back = pathOfFileUrl(fileUrlFromPath(path));
        ASSERT_TRUE(back.has_value()) << round;
        // native() compares the bytes themselves, whereas comparing path objects goes by their
        // parts and would treat "/a//b" and "/a/b" as equal.
        EXPECT_EQ(back->native(), path) << round;
        // Whatever the bytes, the URL stays a local file URL without a host.
        EXPECT_TRUE(fileUrlFromPath(path).isLocalFile());
        // A path that begins with two slashes is the critical one, since what follows "//" in a
        // URL can be read as a host.
        EXPECT_TRUE(fileUrlFromPath(path).host().isEmpty());
    }
    // The way back refuses another scheme and a file URL that names a host instead of dropping the
    // host and using the path.
    EXPECT_FALSE(pathOfFileUrl(QUrl("https://a/b")));
    EXPECT_FALSE(pathOfFileUrl(QUrl("file://host/b")));
}

}  // namespace
}  // namespace tovrin
