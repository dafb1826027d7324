// tovrin-dev document load, delimiters and revision.
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>

TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_documentrendering_tests")

namespace tovrin {
namespace {

using test::runTovrinDev;
using test::TempFolder;

class DocumentCommand : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        const auto path = m_folder / name;
        // The unnamed stream is closed at the end of this statement, so the bytes are on disk
        // before the path is handed to a command. Binary mode keeps line breaks and non-UTF-8
        // bytes as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Suits commands that print JSON, including those that fail with exit code 1 and describe the
    // error on standard output. A wrong exit code is recorded without stopping, and output that is
    // not JSON makes parse throw, which fails the test. Calls that exit with 2 go to runTovrinDev
    // directly, so their output is not parsed.
    nlohmann::json run(const std::vector<std::string>& args, int expectedExit = 0) {
        const auto result = runTovrinDev(args, {}, m_folder.path());
        EXPECT_EQ(result.exitCode, expectedExit) << result.err;
        return nlohmann::json::parse(result.out);
    }

    TempFolder m_folder;
};

TEST_F(DocumentCommand, LoadPrintsTheCaseTheTextTheEncodingAndTheSteps) {
    const auto csv = run({"document", "load", write("a.csv", "a,b\n1,2\n")});
    EXPECT_EQ(csv["case"], "structured");
    EXPECT_EQ(csv["raw"], "a,b\n1,2\n");
    EXPECT_EQ(csv["rendered"], " a \u2502 b \n\u2500\u2500\u2500\u253C\u2500\u2500\u2500\n 1 \u2502 2 ");
    EXPECT_EQ(csv["encoding"], "utf8");
    // Reading and formatting are timed as separate steps, in this order. Checking the count first
    // keeps the index accesses below in range.
    ASSERT_EQ(csv["intervals"].size(), 2u);
    EXPECT_EQ(csv["intervals"][0]["name"], "DocumentRead");
    EXPECT_EQ(csv["intervals"][1]["name"], "DocumentFormat");
    // Durations vary from run to run, so the test asks just for a number that is not negative.
    EXPECT_GE(csv["intervals"][1]["milliseconds"].get<double>(), 0.0);

    // A lone E9 byte at the end is not valid UTF-8, so the text is decoded as windows1252, where
    // it is é. The renderer option overrides the table that the .csv extension would give.
    const auto asText = run({"document", "load", write("b.csv", "caf\xE9"), "--renderer", "nativeText"});
    EXPECT_EQ(asText["case"], "plain");
    EXPECT_EQ(asText["text"], "caf\u00E9");
    EXPECT_EQ(asText["encoding"], "windows1252");

    const auto rtf = run({"document", "load", write("c.rtf", "{\\rtf1 a\\par b}")});
    EXPECT_EQ(rtf["case"], "richText");
    EXPECT_EQ(rtf["plainText"], "a\nb");
    // Rich text reports no text encoding; the key is present and null.
    EXPECT_TRUE(rtf["encoding"].is_null());
}

TEST_F(DocumentCommand, LoadFailuresPrintTheErrorAndExitNonZero) {
    const auto folder = run({"document", "load", m_folder.path().string()}, 1);
    EXPECT_EQ(folder["error"], "notARegularFile");
    EXPECT_EQ(folder["message"], "This item is not a regular document file.");

    const auto fifo = m_folder / "pipe.txt";
    // Nothing writes to this pipe, so an ordinary blocking open for reading would hang the test.
    // The command has to notice the file type and refuse, as it does for a folder.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(run({"document", "load", fifo.string()}, 1)["error"], "notARegularFile");

    const auto missing = run({"document", "load", (m_folder / "missing.txt").string()}, 1);
    EXPECT_EQ(missing["error"], "fileSystem");
    // The system's error number is passed on, so a missing file can be told from other file system
    // errors.
    EXPECT_EQ(missing["errno"], ENOENT);

    EXPECT_EQ(run({"document", "load", write("d.rtf", "not rich")}, 1)["error"], "invalidRichText");

    // Exit code 2 marks a request the command does not take, here a renderer for a text file and
    // below an HTML file, as opposed to 1 for a document that could not be loaded.
    const auto wrong = runTovrinDev({"document", "load", write("e.txt", "x"), "--renderer", "isolatedWeb"}, {},
                                    m_folder.path());
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(runTovrinDev({"document", "load", write("f.html", "<p>")}, {}, m_folder.path()).exitCode, 2);
}

TEST_F(DocumentCommand, DelimitersAndRevision) {
    const auto detected = run({"document", "delimiters", write("g.csv", "a;b\n1;2\n3;4\n")});
    EXPECT_EQ(detected, (nlohmann::json{{"separator", ";"}, {"basis", "detected"}, {"fieldCount", 2}, {"consistency", 1.0}}));
    EXPECT_EQ(run({"document", "delimiters", write("h.tsv", "sep=|\na|b")})["basis"], "hint");

    const auto file = write("i.txt", "12345");
    // The two entries are the access and the modification time. The command counts from a point
    // 978,307,200 seconds after the Unix epoch, so 978,307,300.5 is printed as 100.5; the half
    // second shows that fractions survive.
    const struct timespec times[2] = {{978'307'300, 500'000'000}, {978'307'300, 500'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(run({"document", "revision", file}), (nlohmann::json{{"modificationDate", 100.5}, {"size", 5}}));
    // A missing file is an answer here, not an error: null with exit code 0.
    EXPECT_TRUE(run({"document", "revision", (m_folder / "missing").string()}).is_null());
}

TEST_F(DocumentCommand, MarkdownBlocksOutlineLinkAndSlug) {
    // Four blocks in one text: front matter, a heading, a ticked list item and a table with one
    // right-aligned column.
    const auto md = write("a.md", "---\nt: x\n---\n# Intro\n\n- [x] *done*\n\n| a |\n|--:|\n| 1 |\n");
    const auto blocks = run({"document", "blocks", md})["blocks"];
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], (nlohmann::json{{"case", "frontMatter"}, {"lines", {"t: x"}}, {"levels", nlohmann::json::array()},
                                         {"marker", nullptr}}));
    EXPECT_EQ(blocks[1]["level"], 1);
    EXPECT_EQ(blocks[2]["levels"], nlohmann::json::array({"list"}));
    // A bullet has no ordinal, and [x] is reported as a finished task instead of staying in the
    // text.
    EXPECT_EQ(blocks[2]["marker"], (nlohmann::json{{"ordinal", nullptr}, {"task", "done"}}));
    // Spans are measured in the text without its markers: *done* leaves four characters starting
    // at 0.
    EXPECT_EQ(blocks[2]["text"]["spans"][0],
              (nlohmann::json{{"start", 0}, {"length", 4}, {"intents", {"emphasized"}}}));
    EXPECT_EQ(blocks[3]["alignments"], nlohmann::json::array({"right"}));
    // The header row is not among the rows, so the first one holds the "1".
    EXPECT_EQ(blocks[3]["rows"][0][0]["text"], "1");

    const auto outline = run({"document", "outline", md});
    EXPECT_EQ(outline, (nlohmann::json{{"entries", {{{"title", "Intro"}, {"level", 1}, {"target", {{"anchor", "intro"}}},
                                                     {"position", 0}}}},
                                       {"pageCount", nullptr}}));
    // The .txt extension says nothing about HTML, so --kind has to decide how the file is read.
    const auto html = write("b.txt", "<h2 id=u>Use</h2>");
    EXPECT_EQ(run({"document", "outline", html, "--kind", "html"})["entries"][0]["target"],
              (nlohmann::json{{"htmlFragment", "u"}}));

    // The link is resolved against the folder of the document: /Docs/book/../x.jpg becomes
    // /Docs/x.jpg, with the part after # split off. The test creates neither file, so the answer
    // comes from the paths.
    EXPECT_EQ(run({"document", "link", "--document", "/Docs/book/readme.md", "../x.jpg#f"}),
              (nlohmann::json{{"action", "openInTovrin"}, {"target", "/Docs/x.jpg"}, {"fragment", "f"}}));
    EXPECT_EQ(run({"document", "link", "--document", "/Docs/book/readme.md", "ftp://h/x"}),
              (nlohmann::json{{"action", "refuse"}, {"message", "Tovrin does not open ftp links from a document."}}));
    // A repeated heading gets a numbered name, and one without any usable character gets null,
    // which keeps the results aligned with the arguments.
    EXPECT_EQ(run({"document", "slug", "Intro", "Intro", "!!"}), (nlohmann::json{{"names", {"intro", "intro-1", nullptr}}}));

    EXPECT_NE(runTovrinDev({"document", "blocks", (m_folder / "missing.md").string()}, {}, m_folder.path()).exitCode, 0);
    EXPECT_NE(runTovrinDev({"document", "outline", write("c.pdf", "not a pdf")}, {}, m_folder.path()).exitCode, 0);
    // A kind the command does not know has to give exactly 2, while the two failing documents
    // above may give any code but 0.
    EXPECT_EQ(runTovrinDev({"document", "outline", md, "--kind", "rtf"}, {}, m_folder.path()).exitCode, 2);
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

class DocumentWebCommand : public ::testing::Test {
protected:
    nlohmann::json run(const std::vector<std::string>& args, int expectedExit = 0) {
        const auto result = test::runTovrinDev(args, {}, m_folder.path());
        EXPECT_EQ(result.exitCode, expectedExit) << result.err;
        // Output is parsed on expected success alone, so calls that should exit with 2 can go
        // through this helper too and yield a null value.
        return expectedExit == 0 ? nlohmann::json::parse(result.out) : nlohmann::json();
    }
    test::TempFolder m_folder;
};

TEST_F(DocumentWebCommand, WebPolicyPrintsTheDecisionAndTheHostEffect) {
    // The page is not created on disk; the decision is made from the path, the URL, the navigation
    // type and the frame.
    const std::string page = (m_folder / "page.html").string();
    const auto same = run({"document", "web-policy", "--document", page, "--url", "file://" + page + "#s2", "--type", "link"});
    EXPECT_EQ(same["decision"], "allow");
    EXPECT_EQ(same["host"]["effect"], "none");
    // Cancelling and handing over go together: the page does not navigate, but the host receives
    // the link to act on, even from a sub frame.
    const auto mail = run({"document", "web-policy", "--document", page, "--url", "mailto:a@example.com", "--type",
                           "link", "--frame", "sub"});
    EXPECT_EQ(mail["decision"], "cancel");
    EXPECT_EQ(mail["host"]["effect"], "onActivateLink");
    EXPECT_EQ(mail["host"]["url"], "mailto:a@example.com");
    // A move to another file that no link started is cancelled as well, and the host is told
    // nothing.
    const auto refresh = run({"document", "web-policy", "--document", page, "--url",
                              "file://" + (m_folder / "b.html").string(), "--type", "other"});
    EXPECT_EQ(refresh["decision"], "cancel");
    EXPECT_EQ(refresh["host"]["effect"], "none");

    // Four malformed requests: a URL without a scheme, an unknown type, an unknown frame and a
    // document path that is not absolute.
    run({"document", "web-policy", "--document", page, "--url", "x", "--type", "link"}, 2);
    run({"document", "web-policy", "--document", page, "--url", "https://a/", "--type", "typed"}, 2);
    run({"document", "web-policy", "--document", page, "--url", "https://a/", "--type", "link", "--frame", "top"}, 2);
    run({"document", "web-policy", "--document", "page.html", "--url", "https://a/", "--type", "link"}, 2);
}

TEST_F(DocumentWebCommand, WebInterceptPrintsBlockOrAllowWithTheReasonPerUrl) {
    std::ofstream(m_folder / "page.html") << "<p>x</p>";
    std::ofstream(m_folder / "pic.png") << "x";
    const std::string page = (m_folder / "page.html").string();
    // Results come in the order of the URLs. A file beside the page and inline data are allowed,
    // while a file elsewhere and a remote image are blocked.
    const auto out = run({"document", "web-intercept", "--document", page, "file://" + (m_folder / "pic.png").string(),
                          "file:///etc/hostname", "https://example.com/a.png", "data:,x"});
    EXPECT_EQ(out["ruleList"], "tovrin-document-remote-block-v1");
    ASSERT_EQ(out["results"].size(), 4u);
    EXPECT_EQ(out["results"][0]["verdict"], "allow");
    EXPECT_EQ(out["results"][1]["verdict"], "block");
    EXPECT_EQ(out["results"][1]["reason"], "outside the document's folder");
    EXPECT_EQ(out["results"][2]["verdict"], "block");
    EXPECT_EQ(out["results"][3]["verdict"], "allow");
    // At least one URL is required, and each has to be a real URL.
    run({"document", "web-intercept", "--document", page}, 2);
    run({"document", "web-intercept", "--document", page, "not a url"}, 2);
}

// A folder named with a space and an umlaut: its files are allowed whether
// the URL is written percent-encoded or as the path reads, and the way out
// through ".." is refused in both spellings.
TEST_F(DocumentWebCommand, WebInterceptTakesFileUrlsPercentEncodedOrNot) {
    const auto docs = m_folder / "Docs \xC3\x9C";
    // Has to come first, because an output stream creates a file but not the folder it belongs in.
    std::filesystem::create_directories(docs);
    std::ofstream(docs / "page.html") << "<p>x</p>";
    std::ofstream(docs / "link.txt") << "x";
    // Lies one level above the document's folder and really exists, so a block for it cannot be
    // put down to a missing file.
    std::ofstream(m_folder / "secret.txt") << "x";
    const std::string root = m_folder.path().string();
    // The last case hides the two dots as %2E%2E, so the folder check has to work on the decoded
    // and resolved path. Comparing the URL text with the folder's name would let it through.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file://" + root + "/Docs \xC3\x9C/link.txt", "allow"},
        {"file://" + root + "/Docs%20%C3%9C/link.txt", "allow"},
        {"file://" + root + "/Docs \xC3\x9C/../secret.txt", "block"},
        {"file://" + root + "/Docs%20%C3%9C/%2E%2E/secret.txt", "block"},
    };
    std::vector<std::string> args = {"document", "web-intercept", "--document", (docs / "page.html").string()};
    for (const auto& c : cases) args.push_back(c.first);
    const auto out = run(args);
    ASSERT_EQ(out["results"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The URL is echoed exactly as it was passed in, not in decoded form, so a caller can
        // match results to requests.
        EXPECT_EQ(out["results"][i]["url"], cases[i].first);
        EXPECT_EQ(out["results"][i]["verdict"], cases[i].second) << cases[i].first << ": " << out["results"][i]["reason"];
    }
    // web-policy has to accept the same unencoded spelling, here for a jump within the page
    // itself.
    const auto policy = run({"document", "web-policy", "--document", (docs / "page.html").string(), "--url",
                             "file://" + root + "/Docs \xC3\x9C/page.html#end", "--type", "link"});
    EXPECT_EQ(policy["decision"], "allow");
}

}  // namespace
}  // namespace tovrin
