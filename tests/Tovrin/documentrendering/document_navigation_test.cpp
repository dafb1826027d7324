// Moving about a shown document: anchor names, anchor requests and web jumps
// with their sequence rule, the link policy, the outlines of Markdown, HTML
// and PDF documents, the outline tracker and the word count.
#include "Tovrin/documentrendering/document_anchor.h"
#include "Tovrin/documentrendering/document_link_policy.h"
#include "Tovrin/documentrendering/document_outline_builder.h"
#include "Tovrin/documentrendering/document_outline_tracker.h"
#include "Tovrin/documentrendering/document_reading_stats.h"
#include "Tovrin/pdfdocument/pdf_document_file.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unordered_set>

namespace tovrin {
namespace {

using Entry = DocumentOutline::Entry;

TEST(DocumentAnchor, Slugs) {
    // Each pair is a heading and its slug. Outer blanks go, and blanks around dropped punctuation
    // leave one hyphen, as a - b gives a-b. Percent escapes are decoded first, so %20Intro loses
    // its leading space, while the lone sign in 100% is just dropped. The decomposed and the
    // composed é both stay as they were written, so no normalising takes place.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Hello, World!", u"hello-world"},
        {u"  Leading and trailing  ", u"leading-and-trailing"},
        {u"a - b", u"a-b"},
        {u"snake_case", u"snake_case"},
        {u"Q&A: Part #2", u"qa-part-2"},
        {u"100%", u"100"},
        {u"%20Intro", u"intro"},
        {u"Ünïcödé Straße", u"ünïcödé-straße"},
        {u"e\u0301t\u00E9 \U0001D400x", u"e\u0301t\u00E9-\U0001D400x"},  // marks and astral letters
        {u"tab\tand\nnew line", u"tab-and-new-line"},
        {u"!!!", u""},
        {u"\u2014", u""},
    };
    for (const auto& [text, slug] : cases) EXPECT_EQ(DocumentAnchor::slug(text), QString::fromUtf16(slug)) << QString::fromUtf16(text).toStdString();
}

TEST(DocumentAnchor, UniqueNamesNeverRepeatWithinADocument) {
    // The table of used names lives for one call, as it would for one document, so names repeat
    // between calls but not within one.
    const auto names = [](std::initializer_list<const char16_t*> headings) {
        DocumentAnchor::UsedNames used;
        std::vector<std::optional<QString>> out;
        for (const char16_t* heading : headings) out.push_back(DocumentAnchor::uniqueName(heading, used));
        return out;
    };
    using Names = std::vector<std::optional<QString>>;
    EXPECT_EQ(names({u"Intro", u"Intro", u"INTRO"}), (Names{"intro", "intro-1", "intro-2"}));
    EXPECT_EQ(names({u"Intro", u"Intro", u"INTRO"}), (Names{"intro", "intro-1", "intro-2"})) << "a fresh table";
    // The slug of Intro 1 is intro-1, which the second Intro already took as its suffixed name, so
    // it gets a suffix of its own: intro-1-1.
    EXPECT_EQ(names({u"Intro", u"Intro", u"Intro 1"}), (Names{"intro", "intro-1", "intro-1-1"}));
    // The other way round, intro-1 belongs to the first heading, so the second Intro has to skip
    // to intro-2.
    EXPECT_EQ(names({u"Intro 1", u"Intro", u"Intro"}), (Names{"intro-1", "intro", "intro-2"}));
    // A heading with no slug gets no name and does not disturb the numbering of the others.
    EXPECT_EQ(names({u"a", u"!!", u"a"}), (Names{"a", std::nullopt, "a-1"}));
    DocumentAnchor::UsedNames used;
    EXPECT_FALSE(DocumentAnchor::uniqueName(u"???", used));
    EXPECT_TRUE(used.isEmpty());
}

TEST(DocumentAnchor, RequestsAndWebJumps) {
    // Both parts are brought to one form: the path loses its dot segment, and the anchor is
    // decoded and slugged, from Section%20Two to section-two.
    const auto request = DocumentAnchorRequest::make(1, "/Docs/book/./readme.md", u"Section%20Two");
    EXPECT_EQ(request, (DocumentAnchorRequest{1, "/Docs/book/readme.md", "section-two"}));
    EXPECT_EQ(DocumentAnchor::key, "com.tovrin.document-anchor");

    // Page targets count from 0 and the fragment from 1, so index 2 becomes page=3.
    EXPECT_EQ(DocumentWebJump::fragmentFor(DocumentOutline::Page{2}), "page=3");
    EXPECT_EQ(DocumentWebJump::fragmentFor(DocumentOutline::HtmlFragment{"usage"}), "usage");
    EXPECT_FALSE(DocumentWebJump::fragmentFor(DocumentOutline::Anchor{"intro"}));
    // A target without a fragment, such as a media time, makes no jump at all.
    EXPECT_FALSE(DocumentWebJump::make(1, "/a.pdf", DocumentOutline::MediaTime{3}));
    EXPECT_EQ(DocumentWebJump::make(4, "/a.pdf", DocumentOutline::Page{0}), (DocumentWebJump{4, "/a.pdf", "page=1"}));

    // The same place asked twice moves twice; a request applies only to its document and once.
    DocumentJumpSequence applied;
    // The paths are compared in normal form, so the extra dot segment does not make them differ.
    EXPECT_TRUE(applied.take(1, "/Docs/a.md", "/Docs/./a.md"));
    EXPECT_FALSE(applied.take(1, "/Docs/a.md", "/Docs/a.md"));
    EXPECT_TRUE(applied.take(2, "/Docs/a.md", "/Docs/a.md"));
    EXPECT_FALSE(applied.take(3, "/Docs/b.md", "/Docs/a.md"));
    // Request 3 was refused for its path, and a refused request must not move the last applied
    // number past 2.
    EXPECT_EQ(applied.lastApplied(), 2);
}

TEST(DocumentLinkPolicy, Actions) {
    using P = DocumentLinkPolicy;
    // Relative links resolve against the folder /Docs/book. The test creates none of these files,
    // so the expected actions must not depend on their being there.
    const std::filesystem::path document = "/Docs/book/readme.md";
    // Tolerant parsing is needed for 100%.md below, whose percent sign starts no valid escape and
    // would make a strictly parsed URL invalid.
    const auto act = [&](const char* link) { return P::action(QUrl(QString::fromUtf8(link), QUrl::TolerantMode), document); };
    EXPECT_EQ(act("HTTPS://example.org/a?b#c"), P::Action(P::OpenExternally{QUrl("HTTPS://example.org/a?b#c")}));
    EXPECT_EQ(act("http://example.org"), P::Action(P::OpenExternally{QUrl("http://example.org")}));
    EXPECT_EQ(act("mailto:me@example.org"), P::Action(P::Refuse{"Tovrin does not open mailto links from a document."}));
    // QUrl lowercases the scheme while parsing, which is why the message says tel for Tel and why
    // HTTPS above counts as a web link.
    EXPECT_EQ(act("Tel:123"), P::Action(P::Refuse{"Tovrin does not open tel links from a document."}));
    EXPECT_EQ(act("javascript:alert(1)"), P::Action(P::Refuse{"Tovrin does not open javascript links from a document."}));
    EXPECT_EQ(act("data:text/html,<script>x</script>"), P::Action(P::Refuse{"Tovrin does not open data links from a document."}));
    // The fragment comes out decoded but not slugged; DocumentAnchorRequest::make does the
    // slugging, as tested above.
    EXPECT_EQ(act("#Section%20Two"), P::Action(P::NavigateWithinDocument{"Section Two"}));
    EXPECT_EQ(act("notes/chapter%201.md#intro"), P::Action(P::OpenInTovrin{"/Docs/book/notes/chapter 1.md", "intro"}));
    EXPECT_EQ(act("../shared/photo.jpg"), P::Action(P::OpenInTovrin{"/Docs/shared/photo.jpg", std::nullopt}));
    EXPECT_EQ(act("/Users/someone/archive.zip"), P::Action(P::RevealInFileManager{"/Users/someone/archive.zip"}));
    // The trailing slash of a folder is dropped from the path that is revealed.
    EXPECT_EQ(act("images/"), P::Action(P::RevealInFileManager{"/Docs/book/images"}));
    EXPECT_EQ(act("file:///Docs/book/readme.md#intro"), P::Action(P::OpenInTovrin{"/Docs/book/readme.md", "intro"}));
    EXPECT_EQ(act("file:///Docs/book/../x/./a.mp3"), P::Action(P::OpenInTovrin{"/Docs/x/a.mp3", std::nullopt}));
    // An empty fragment counts as none, so the page opens without an anchor.
    EXPECT_EQ(act("page.md#"), P::Action(P::OpenInTovrin{"/Docs/book/page.md", std::nullopt}));
    // A file URL that names a host is refused, unlike the local file URLs above.
    EXPECT_EQ(act("file://elsewhere/share/a.md"), P::Action(P::Refuse{"Tovrin does not open file links from a document."}));
    EXPECT_EQ(act(""), P::Action(P::Refuse{"Tovrin could not resolve this link."}));
    // A bare hash has neither a path nor a fragment to go to, so it is treated like the empty
    // link.
    EXPECT_EQ(act("#"), P::Action(P::Refuse{"Tovrin could not resolve this link."}));
    EXPECT_EQ(act("100%.md"), P::Action(P::OpenInTovrin{"/Docs/book/100%.md", std::nullopt}));
    // Two steps up from /Docs/book reach the root and the other three stay there, so the path is
    // /etc/passwd and not one with leading dots.
    EXPECT_EQ(act("../../../../../etc/passwd"), P::Action(P::RevealInFileManager{"/etc/passwd"}));
    EXPECT_STREQ(documentLinkActionName(act("#a")), "navigateWithinDocument");
}

TEST(DocumentOutline, FromMarkdownNamesHeadingsAsTheRendererDoes) {
    // Headings inside a quote and a list item are found too. The one that reads !!! has no slug
    // and is left out, and the last field of the entries runs on without a gap. Intro 1 meets the
    // name intro-1 already given to the second Intro and becomes intro-1-1. The closing hash and
    // the outer blanks are not part of a title.
    const auto outline = DocumentOutlineBuilder::fromMarkdown(
        MarkdownDocument::parse(u"# Intro\n\n> ## Intro\n\n- ### *!!!*\n\n#### Intro 1 #\n\n##   Spaced   "));
    const std::vector<Entry> expected{
        {"Intro", 1, DocumentOutline::Anchor{"intro"}, 0},
        {"Intro", 2, DocumentOutline::Anchor{"intro-1"}, 1},
        {"Intro 1", 4, DocumentOutline::Anchor{"intro-1-1"}, 2},
        {"Spaced", 2, DocumentOutline::Anchor{"spaced"}, 3},
    };
    EXPECT_EQ(outline.entries, expected);
    EXPECT_FALSE(outline.pageCount);
    EXPECT_EQ(outline.minimumLevel(), 1);
    // An outline without entries reports level 1 rather than nothing.
    EXPECT_EQ(DocumentOutline({}, std::nullopt).minimumLevel(), 1);
    // The minimum is taken over all entries, not from the first: levels 3, 2 and 4 give 2.
    EXPECT_EQ(DocumentOutline({{"a", 3, DocumentOutline::Page{0}, 0}, {"b", 2, DocumentOutline::Page{0}, 0},
                               {"c", 4, DocumentOutline::Page{0}, 0}},
                              std::nullopt)
                  .minimumLevel(),
              2);
    // Only the repeated page collapses. The anchor and the HTML fragment share the text a, and the
    // page and the media time share the number 1, yet the kind of target keeps them apart, so five
    // values leave four.
    const std::unordered_set<DocumentOutline::Target, DocumentOutline::TargetHash> targets{
        DocumentOutline::Page{1}, DocumentOutline::Page{1}, DocumentOutline::Anchor{"a"},
        DocumentOutline::HtmlFragment{"a"}, DocumentOutline::MediaTime{1}};
    EXPECT_EQ(targets.size(), 4u);
}

TEST(DocumentOutline, FromHTMLListsHeadingsWithAnId) {
    // An entry needs a heading from h1 to h6, an id that is not empty and a title that is not
    // blank, so h7, the two h3 and the h5 drop out. Tag and attribute names match in either case,
    // and a line break with its indent becomes one space in the title.
    const auto outline = DocumentOutlineBuilder::fromHTML(
        u"<html><body><h2 id=\"usage\">Getting\n     started</h2><h3>no id</h3><h3 id=\"\">empty id</h3>"
        u"<H4 ID=x>Upper <b>case</b></H4><p><h1 id=\"broken\">Unclosed<h6 id=\"s\">six</h6>"
        u"<h5 id=\"blank\">  </h5><h7 id=\"h7\">no</h7><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>&e;");
    const std::vector<Entry> expected{
        {"Getting started", 2, DocumentOutline::HtmlFragment{"usage"}, 0},
        {"Upper case", 4, DocumentOutline::HtmlFragment{"x"}, 1},
        // libxml2's recovery nests what follows in the open h1; the entity is never loaded.
        {"Unclosedsix no]>&e;", 1, DocumentOutline::HtmlFragment{"broken"}, 2},
        {"six", 6, DocumentOutline::HtmlFragment{"s"}, 3},
    };
    EXPECT_EQ(outline.entries, expected);
    EXPECT_TRUE(DocumentOutlineBuilder::fromHTML(u"").entries.empty());
    EXPECT_TRUE(DocumentOutlineBuilder::fromHTML(u"\u0001\u0002 not html").entries.empty());
}

// A PDF with bookmarks, written by hand (QPdfWriter writes none). Each
// bookmark: title, page index (-1 for none), and its parent's index (-1 for
// the root); parents come before their children.
struct Bookmark {
    // The title is written unescaped between parentheses into the PDF, so it must not hold a
    // backslash or an unbalanced parenthesis.
    std::string title;
    int page = 0;
    int parent = -1;
};

// Objects get fixed numbers by the order in which they are pushed: 1 the catalog, 2 the page tree,
// 3 the outline root, then the pages from 4, then the bookmarks. With 3 pages the first bookmark
// is object 7. References are written before their objects exist, so changing the order of the
// pushes breaks them.
std::string pdfWithBookmarks(int pages, const std::vector<Bookmark>& bookmarks) {
    std::vector<std::string> objects;  // object n is objects[n - 1]
    const int pagesStart = 4, outlineStart = pagesStart + pages;
    const auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
    objects.push_back("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += ref(pagesStart + p) + " ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    std::vector<std::vector<int>> children(bookmarks.size() + 1);  // [0]: the root
    // Slots are shifted by one so that parent -1 lands in slot 0; the children of bookmark i are
    // therefore in slot i + 1.
    for (std::size_t i = 0; i < bookmarks.size(); ++i) children[std::size_t(bookmarks[i].parent + 1)].push_back(int(i));
    const auto first = [&](std::size_t node) {
        const auto& c = children[node];
        if (c.empty()) return std::string();
        return " /First " + ref(outlineStart + c.front()) + " /Last " + ref(outlineStart + c.back()) + " /Count " +
               std::to_string(c.size());
    };
    objects.push_back("<< /Type /Outlines" + first(0) + " >>");
    for (int p = 0; p < pages; ++p) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        const Bookmark& b = bookmarks[i];
        const auto& siblings = children[std::size_t(b.parent + 1)];
        const auto at = std::find(siblings.begin(), siblings.end(), int(i)) - siblings.begin();
        std::string o = "<< /Title (" + b.title + ") /Parent " + (b.parent < 0 ? ref(3) : ref(outlineStart + b.parent));
        // The first sibling has no Prev and the last has no Next; those keys are left out.
        if (at > 0) o += " /Prev " + ref(outlineStart + siblings[std::size_t(at - 1)]);
        if (std::size_t(at + 1) < siblings.size()) o += " /Next " + ref(outlineStart + siblings[std::size_t(at + 1)]);
        o += first(i + 1);
        // A negative page leaves the destination out, which is how a test makes a bookmark that
        // leads nowhere.
        if (b.page >= 0) o += " /Dest [" + ref(pagesStart + b.page) + " /XYZ 0 100 0]";
        objects.push_back(o + " >>");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < objects.size(); ++n) {
        // The offset is taken before the object is appended, since the cross-reference table must
        // point at the first byte of its number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table also lists object 0, the head of the free list, hence one entry more than there
    // are objects, and the same count in the trailer's Size.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[24];
        // A cross-reference entry is exactly 20 bytes long, and the space before the line feed
        // makes up the twentieth. With the closing null this fits the 24 bytes of the buffer.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

class PdfOutline : public ::testing::Test {
protected:
    DocumentOutline outlineOf(const std::string& bytes) {
        // Each call writes to the same name, so a second call in one test replaces the first PDF.
        const auto path = m_folder / "a.pdf";
        std::ofstream(path, std::ios::binary) << bytes;
        auto pdf = PdfDocumentFile::open(path);
        // ASSERT cannot be used in a function that returns a value, so the failure is noted and an
        // empty outline is returned instead of dereferencing nothing.
        EXPECT_TRUE(pdf);
        if (!pdf) return DocumentOutline({}, std::nullopt);
        return DocumentOutlineBuilder::fromPDF(*pdf);
    }
    test::TempFolder m_folder;
};

TEST_F(PdfOutline, WalksBookmarksDepthFirstSkippingThoseWithoutLabelOrPage) {
    // A bookmark that is skipped still counts as a level for its children: Child sits under the
    // unlabelled one and stays at level 2, and Under no page does the same. The last field of the
    // entries counts just those that are kept.
    const auto outline = outlineOf(pdfWithBookmarks(3, {
                                                           {"Intro", 0, -1},
                                                           {"", 1, -1},  // no label, with children
                                                           {"Child", 2, 1},
                                                           {"Grandchild", 1, 2},
                                                           {"No page", -1, -1},
                                                           {"Under no page", 0, 4},
                                                           {"  Spaced  ", 2, -1},
                                                       }));
    const std::vector<Entry> expected{
        {"Intro", 1, DocumentOutline::Page{0}, 0},
        {"Child", 2, DocumentOutline::Page{2}, 1},
        {"Grandchild", 3, DocumentOutline::Page{1}, 2},
        {"Under no page", 2, DocumentOutline::Page{0}, 3},
        {"Spaced", 1, DocumentOutline::Page{2}, 4},
    };
    EXPECT_EQ(outline.entries, expected);
    EXPECT_EQ(outline.pageCount, 3);
    // Without bookmarks the page count is still reported.
    EXPECT_EQ(outlineOf(pdfWithBookmarks(2, {})), DocumentOutline({}, 2));
}

TEST_F(PdfOutline, StopsAtTwoThousandEntries) {
    std::vector<Bookmark> bookmarks;
    for (int i = 0; i < 1100; ++i) {
        bookmarks.push_back({"P" + std::to_string(i), 0, -1});
        // The size is read after the parent went in and before the child does, so size minus 1 is
        // the parent's index: for i = 3, P3 is at 6 and the size is 7.
        bookmarks.push_back({"C" + std::to_string(i), 0, int(bookmarks.size()) - 1});
    }
    const auto outline = outlineOf(pdfWithBookmarks(1, bookmarks));
    ASSERT_EQ(outline.entries.size(), std::size_t(DocumentOutlineBuilder::kMaxPdfEntries));
    EXPECT_EQ(outline.entries[0].title, "P0");
    EXPECT_EQ(outline.entries[1].title, "C0");
    EXPECT_EQ(outline.entries[1].level, 2);
    // The 1100 pairs make 2200 bookmarks. Walking depth first gives P0, C0, P1, C1 and so on, so
    // 2000 entries hold 1000 whole pairs and end with C999.
    EXPECT_EQ(outline.entries.back().title, "C999");
}

TEST(DocumentOutlineTracker, FindsTheHeadingAPlaceLiesUnder) {
    std::vector<DocumentOutlineTracker::AnchorStart> starts;
    DocumentOutlineTracker::appendAnchorStart(QString("intro"), 0, starts);
    DocumentOutlineTracker::appendAnchorStart(QString("intro"), 5, starts);  // the heading goes on
    // A value that is null or not a string starts nothing, so text at 60 and 70 remains under
    // intro. Together with the repeated intro at 5, three of the six calls add no start.
    DocumentOutlineTracker::appendAnchorStart(QVariant(), 60, starts);
    DocumentOutlineTracker::appendAnchorStart(QVariant(7), 70, starts);
    DocumentOutlineTracker::appendAnchorStart(QString("usage"), 120, starts);
    DocumentOutlineTracker::appendAnchorStart(QString("faq"), 300, starts);
    ASSERT_EQ(starts.size(), 3u);
    // A place belongs to the last start at or before it: 119 is still intro, 120 is already usage,
    // and 5000 lies past the last start and so under faq.
    const std::pair<qsizetype, const char*> cases[] = {{0, "intro"}, {119, "intro"}, {120, "usage"},
                                                       {299, "usage"}, {5000, "faq"}};
    for (const auto& [location, anchor] : cases) EXPECT_EQ(DocumentOutlineTracker::anchor(location, starts), anchor);
    const std::vector<DocumentOutlineTracker::AnchorStart> late{{40, "a"}};
    // A place ahead of the first start lies under no heading.
    EXPECT_FALSE(DocumentOutlineTracker::anchor(10, late));
    EXPECT_FALSE(DocumentOutlineTracker::anchor(10, {}));
}

TEST(DocumentReadingStats, CountsWords) {
    EXPECT_EQ(DocumentReadingStats::of(u"one, two; three.").words, 3);
    EXPECT_EQ(DocumentReadingStats::of(u"").words, 0);
    EXPECT_EQ(DocumentReadingStats::of(u" ... — !").words, 0);
    // The five are it's, 42, cafés, e and mail: an apostrophe holds a word together, a hyphen
    // splits it, and a number counts as a word.
    EXPECT_EQ(DocumentReadingStats::of(u"it's 42 cafés, e-mail").words, 5);
}

}  // namespace
}  // namespace tovrin
