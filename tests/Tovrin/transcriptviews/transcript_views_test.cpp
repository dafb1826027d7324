/*
 * Checks how a transcript row, the transcript badge, the snippet highlighter and the row delegate
 * turn plain data into what is drawn. The helpers build small contents and items; a test changes a
 * few fields, hands the result to a view and reads back text, colours, sizes or pixels. Highlights
 * take one path throughout: search terms or marker characters become runs over the clean text,
 * which the tests compare as words or positions. Views are reused across cases on purpose, so a
 * state left over from an earlier one shows up as a failure.
 */
#include "Tovrin/transcriptviews/transcriptviews.h"
#include "Tovrin/searchresults/searchresults.h"

#include "tests/support/qt_test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPalette>
#include <QStandardItemModel>

using namespace tovrin;

// No QWidget can be constructed without a QApplication, so one has to exist before the first test
// body runs.
TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_transcriptviews_tests")

namespace {

// Segment 7 starts at 65 seconds, which the time column shows as 01:05, and lasts four. The
// decorations below carry the same id 7 to belong to it. The time template sets how wide the time
// column is.
TranscriptRowContent rowContent(std::string text = "Caf\u00e9 talk about the budget") {
    TranscriptRowContent content;
    content.segment = {7, 65, 4, std::nullopt, std::move(text)};
    content.timeTemplate = "00:00";
    return content;
}

// Runs are start and length within the text, so cutting them out gives the highlighted words in
// order, accents included.
std::vector<QString> highlightedWords(const AttributedText& text) {
    std::vector<QString> words;
    for (const auto& run : text.highlights) words.push_back(text.text.mid(run.start, run.length));
    return words;
}

// The two flags are set apart from each other, so a test can also build an item that has both.
FileItem fileItem(bool transcript, bool partial) {
    FileItem item = FileItem::placeholder("/m/a.mov", "a.mov", false, MediaKind::video, false, {});
    item.hasTranscript = transcript;
    item.hasPartialTranscript = partial;
    return item;
}

FileItem folderItem(bool transcription, bool visual) {
    FileItem item = FileItem::placeholder("/m/Trips", "Trips", true, MediaKind::folder, false, {});
    item.isTranscriptionEnabledDirectory = transcription;
    item.isVisualSearchEnabledDirectory = visual;
    return item;
}

}  // namespace

TEST(TranscriptRowTest, EqualityIgnoresDesignCallbackAndHover) {
    TranscriptRowContent a = rowContent(), b = rowContent();
    // The theme and the callback are left out of the comparison: a host that passes a fresh lambda
    // each time must not make every row look changed.
    b.design.colorScheme = TovrinColorScheme::dark;
    b.onTimeColumnWidth = [](double) {};
    EXPECT_EQ(a, b);
    b.segment.confidence = 0.5f;
    EXPECT_FALSE(a == b);
    // Starts again from equal contents, so the next difference is the decoration alone.
    b = a;
    b.decoration = UserTagTranscriptDecoration{7, "x", {}};
    EXPECT_FALSE(a == b);

    TranscriptRowView row(a);
    // Read after construction, so that only the builds caused by setContent count.
    const int builds = row.rebuildCount();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // Hover belongs to the time column, so the event goes there and not to the row.
    QApplication::sendEvent(row.timeColumn(), &enter);
    ASSERT_TRUE(row.isHoveringTime());
    row.setContent(b.design == a.design ? a : a);  // same data
    TranscriptRowContent darker = a;
    darker.design.colorScheme = TovrinColorScheme::dark;
    row.setContent(darker);
    EXPECT_EQ(row.rebuildCount(), builds) << "an equal row is not redrawn";
    EXPECT_TRUE(row.isHoveringTime());
    TranscriptRowContent selected = a;
    selected.isSelected = true;
    row.setContent(selected);
    // Selection is part of the comparison, so exactly one more build follows.
    EXPECT_EQ(row.rebuildCount(), builds + 1);
}

TEST(TranscriptRowTest, TermHighlightingIgnoresCaseAndAccents) {
    TranscriptRowContent content = rowContent("Caf\u00e9 and CAFE and cafe\u0301s, budget");
    content.highlightTerms = {"cafe", "nowhere"};
    // The last word is written with a separate combining accent. The term's four letters then
    // cover five characters of the text, and the run takes in the accent but not the s after it.
    EXPECT_EQ(highlightedWords(content.attributedText()),
              (std::vector<QString>{QString::fromUtf8("Caf\u00e9"), "CAFE", QString::fromUtf8("cafe\u0301")}));
    content.highlightTerms = {"nowhere"};
    EXPECT_TRUE(content.attributedText().highlights.empty());
    content.highlightTerms.clear();
    // The characters 1 and 2 open and close a highlight. The literal is split after \x01 because
    // C, A, F and E are hex digits and would be read as part of the escape.
    content.decoration = UserTagTranscriptDecoration{7, "Caf\u00e9 and \x01" "CAFE\x02 and cafe\u0301s, budget", {}};
    // Without terms only the marked word is highlighted; the accented spellings around it are not
    // matched again.
    EXPECT_EQ(highlightedWords(content.attributedText()), (std::vector<QString>{"CAFE"}));
    EXPECT_EQ(content.attributedText().text, QString::fromUtf8("Caf\u00e9 and CAFE and cafe\u0301s, budget"));
}

TEST(TranscriptRowTest, TagsTimeAndStates) {
    TranscriptRowContent content = rowContent();
    // Starts below zero, so a positive value later proves that the callback ran.
    double reported = -1;
    content.onTimeColumnWidth = [&](double width) { reported = width; };
    content.rowTags = {"Travel", "Family"};
    TranscriptRowView row(content);
    row.resize(480, 60);
    row.show();
    // Lets the layout run: the width reported has to be the one the column really got.
    QApplication::processEvents();
    EXPECT_TRUE(row.tagLine()->isVisibleTo(&row));
    EXPECT_EQ(row.tagLine()->accessibleName(), "Tags: Travel, Family");
    EXPECT_EQ(row.tagLine()->toolTip(), "Travel, Family");
    EXPECT_EQ(row.tagLine()->objectName(), "transcript.rowTags");
    EXPECT_EQ(row.timeColumn()->toolTip(), "Play from 01:05");
    EXPECT_GT(reported, 0);
    EXPECT_EQ(reported, row.timeColumn()->width());
    EXPECT_FALSE(row.selectionMark()->isVisibleTo(&row));
    EXPECT_FALSE(row.matchedTagLabels()->isVisibleTo(&row));

    TranscriptRowContent decorated = content;
    decorated.highlightTerms = {"budget"};
    // The decoration's text carries no markers, so the highlighted budget checked below comes from
    // the search terms, which still apply beside a decoration.
    decorated.decoration = UserTagTranscriptDecoration{7, content.segment.text, {"Money"}};
    decorated.isSelected = true;
    decorated.isCurrent = true;
    row.setContent(decorated);
    QApplication::processEvents();
    EXPECT_FALSE(row.tagLine()->isVisibleTo(&row)) << "a decoration's tags replace the Tags line";
    EXPECT_TRUE(row.matchedTagLabels()->isVisibleTo(&row));
    EXPECT_EQ(row.matchedTagLabels()->tags(), (std::vector<std::string>{"Money"}));
    EXPECT_EQ(highlightedWords(decorated.attributedText()), (std::vector<QString>{"budget"}));
    EXPECT_TRUE(row.selectionMark()->isVisibleTo(&row));
    // Grabbing makes the row paint itself in its fullest state: selected, current, highlighted and
    // with matched tags.
    EXPECT_FALSE(row.grab().isNull());

    // A wider template widens the column and reports the new width once.
    TranscriptRowContent hours = decorated;
    hours.timeTemplate = "00:00:00";
    const double before = reported;
    row.setContent(hours);
    row.adjustSize();
    QApplication::processEvents();
    EXPECT_GT(reported, before);
}

TEST(TranscriptRowTest, TintsByState) {
    // Selection wins over current, as the first two cases show. Floating lowers the opacity, from
    // 0.24 to 0.2 and from 0.1 to 0.08, and a row in neither state has an opacity of 0.
    const struct {
        bool current, selected, floating;
        TranscriptRowTint tint;
    } cases[] = {
        {true, true, false, {TovrinColorRole::selection, 0.24}}, {true, true, true, {TovrinColorRole::selection, 0.2}},
        {false, true, false, {TovrinColorRole::selection, 0.24}}, {true, false, false, {TovrinColorRole::accent, 0.1}},
        {true, false, true, {TovrinColorRole::accent, 0.08}},     {false, false, false, {TovrinColorRole::accent, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(transcriptRowTint(c.current, c.selected, c.floating), c.tint);
}

TEST(TranscriptBadgeTest, FileBadges) {
    // 11 is the symbols' point size and 24 the width with one symbol, both relied on below.
    TranscriptBadgeView badge(11, 6, 24);
    EXPECT_FALSE(badge.isVisibleTo(nullptr) && !badge.isHidden());
    // A badge has nothing to show until it is configured, and an item without a transcript hides
    // it again.
    EXPECT_TRUE(badge.isHidden());
    badge.configure(fileItem(false, false));
    EXPECT_TRUE(badge.isHidden());
    badge.configure(fileItem(true, false));
    EXPECT_FALSE(badge.isHidden());
    EXPECT_EQ(badge.toolTip(), "Transcribed");
    EXPECT_EQ(badge.image()->accessibilityDescription, "Has transcript");
    EXPECT_EQ(badge.width(), 24);
    // Both flags are set: partial wins over transcribed.
    badge.configure(fileItem(true, true));
    EXPECT_EQ(badge.toolTip(), "Partial transcript");
    EXPECT_EQ(badge.image()->accessibilityDescription, "Partial transcript");
    EXPECT_EQ(badge.backgroundColor(), badge.designSnapshot().color(TovrinColorRole::badgeScrim));
    EXPECT_EQ(badge.contentTint(), badge.designSnapshot().color(TovrinColorRole::badgeForeground));
}

TEST(TranscriptBadgeTest, FolderBadgesAndReconfiguration) {
    const struct {
        bool transcription, visual;
        std::vector<std::string> symbols;
        const char* text;
    } cases[] = {
        {true, false, {"text.quote"}, "Transcription on \u00b7 Visual Search off"},
        {false, true, {"eye"}, "Transcription off \u00b7 Visual Search on"},
        {true, true, {"text.quote", "eye"}, "Transcription on \u00b7 Visual Search on"},
    };
    TranscriptBadgeView badge(11, 6, 24);
    // One badge goes through all cases, so a symbol, text or width that outlived its case would be
    // caught.
    for (const auto& c : cases) {
        const auto folder = TranscriptBadgeView::folderIntelligenceBadge(folderItem(c.transcription, c.visual));
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->symbolNames, c.symbols);
        EXPECT_EQ(folder->text, c.text);
        badge.configure(folderItem(c.transcription, c.visual));
        EXPECT_FALSE(badge.isHidden());
        EXPECT_EQ(badge.toolTip().toStdString(), c.text);
        EXPECT_EQ(badge.accessibleName().toStdString(), c.text);
        // Two symbols need 42 in place of the 24 given to the constructor.
        EXPECT_DOUBLE_EQ(badge.widthConstant(), c.symbols.size() == 2 ? 42.0 : 24.0);
        EXPECT_EQ(badge.backgroundColor(),
                  withOpacity(badge.designSnapshot().color(TovrinColorRole::accent), 0.85));
        ASSERT_TRUE(badge.image());
    }
    // Two symbols side by side with a gap of 0.35 x the point size.
    const auto one = loadSymbolImage("eye", {11, true});
    // The badge still has the last case, both symbols. The gap is 11 * 0.35 = 3.85, and half a
    // unit is allowed for rounding to whole pixels.
    EXPECT_NEAR(badge.image()->image.deviceIndependentSize().width(),
                2 * one->image.deviceIndependentSize().width() + 11 * 0.35, 0.5);

    EXPECT_FALSE(TranscriptBadgeView::folderIntelligenceBadge(folderItem(false, false)));
    EXPECT_FALSE(TranscriptBadgeView::folderIntelligenceBadge(fileItem(true, false)));
    badge.configure(folderItem(false, false));
    EXPECT_TRUE(badge.isHidden());
    // Going from folder to file has to undo the folder's look: the width returns to 24, the
    // accessible name is emptied and the accent background gives way to the scrim.
    badge.configure(fileItem(true, false));
    EXPECT_EQ(badge.width(), 24);
    EXPECT_EQ(badge.accessibleName(), "");
    EXPECT_EQ(badge.backgroundColor(), badge.designSnapshot().color(TovrinColorRole::badgeScrim));

    AppKitDesignSnapshot dark = AppKitDesignSnapshot::capture({TovrinTheme{}, TovrinColorScheme::dark});
    // A new design recolours the badge without another configure().
    badge.apply(dark);
    EXPECT_EQ(badge.contentTint(), dark.color(TovrinColorRole::badgeForeground));
}

TEST(TranscriptBadgeTest, ComposedImageNeedsEverySymbol) {
    // One unknown symbol fails the whole image, so no badge shows half its meaning. An empty list
    // fails as well.
    EXPECT_FALSE(TranscriptBadgeView::composedSymbolImage({11, true}, {"text.quote", "no.such"}, "x", 3));
    EXPECT_FALSE(TranscriptBadgeView::composedSymbolImage({11, true}, {}, "x", 3));
    const auto single = TranscriptBadgeView::composedSymbolImage({8, true}, {"eye"}, "Visual", 2.8);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->accessibilityDescription, "Visual");
    EXPECT_TRUE(single->isTemplate);
}

TEST(HighlightedSnippetTest, MarkersBecomeRuns) {
    // The markers are dropped from the text and positions count without them: bc is at 2 and ef at
    // 7. The second highlight is never closed and runs to the end.
    const AttributedText text = highlightedSnippet("a \x01" "bc\x02 d \x01" "ef");
    EXPECT_EQ(text.text, "a bc d ef");
    EXPECT_EQ(text.highlights, (std::vector<AttributedText::Run>{{2, 2}, {7, 2}}));
    // A closing marker with no opening one is dropped and starts no run.
    EXPECT_EQ(highlightedSnippet("x\x02y").text, "xy");
    EXPECT_TRUE(text.toHtml(Qt::red).contains("font-weight:600\">bc</span>"));
    // The text is escaped, so markup in a transcript appears as written.
    EXPECT_EQ(highlightedSnippet("<b>").toHtml(Qt::red), "&lt;b&gt;");
}

namespace {

// How many pixels of the row carry the matched tag label's tint (the
// selection colour at 0.12 over the white the row is painted on).
int matchedTagTintPixels(const QImage& image) {
    // The tint is painted and read back instead of calculated, so that blending and rounding match
    // the row's image exactly. Format and white ground must therefore be the same in both.
    QImage swatch(2, 2, QImage::Format_ARGB32_Premultiplied);
    swatch.fill(Qt::white);
    {
        // The painter has its own block so that it has finished before the swatch is read.
        QPainter painter(&swatch);
        painter.fillRect(swatch.rect(), withOpacity(appKitColor(TovrinColorRole::selection, TovrinDesignContext{}),
                                                    MatchedTagLabelLayout::kBackgroundOpacity));
    }
    const QRgb tint = swatch.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == tint;
    return count;
}

}  // namespace

TEST(TranscriptRowDelegateTest, ATagMatchPaintsTheMatchedTagLabelAndOwnTagsKeepTheirLine) {
    TranscriptListRow tagMatch;
    tagMatch.key = "7";
    tagMatch.segment = {7, 65, 4, std::nullopt, "We talked about the budget"};
    tagMatch.decoration = UserTagTranscriptDecoration{7, "We talked about the \x01" "budget\x02", {"Interview", "Berlin"}};
    // Same sentence, same tags: the rows differ only in whether the tags come from a match or are
    // the row's own, so a difference in tint or height comes from that.
    TranscriptListRow ownTags = tagMatch;
    ownTags.key = "8";
    ownTags.decoration.reset();
    ownTags.tags = {"Interview", "Berlin"};
    const std::vector<TranscriptListRow> rows{tagMatch, ownTags};

    QListView list;
    // The model supplies only row numbers; the delegate gets its data through the callback, as
    // pointers into rows, which has to stay unchanged and outlive the painting.
    QStandardItemModel model(int(rows.size()), 1);
    list.setModel(&model);
    list.resize(420, 300);
    auto* delegate = new TranscriptRowDelegate(&list, [&](int row) { return &rows.at(std::size_t(row)); });
    list.setItemDelegate(delegate);
    const auto painted = [&](int row) {
        QStyleOptionViewItem option;
        option.initFrom(&list);
        // A selected or focused row could be painted over a ground other than white, and the exact
        // colour match would fail.
        option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        // The image is as high as the size hint, which makes the two images' heights comparable as
        // row heights.
        const QSize size = delegate->sizeHint(option, model.index(row, 0));
        option.rect = QRect(QPoint(0, 0), size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate->paint(&painter, option, model.index(row, 0));
        return image;
    };
    const QImage matchRow = painted(0);
    const QImage ownRow = painted(1);
    // The label's tint, as wide as its text: a few hundred pixels, far from the row's width.
    const MatchedTagLabelLayout label = matchedTagLabelLayout({"Interview", "Berlin"}, 1000);
    const int tinted = matchedTagTintPixels(matchRow);
    // Letters cover part of the label, so half its area is the lower bound. The upper one is a
    // band across the row, which a tint not held to the label's width would reach.
    EXPECT_GT(tinted, int(label.bounds.width() * label.bounds.height() / 2));
    EXPECT_LT(tinted, matchRow.width() * int(label.bounds.height()));
    EXPECT_EQ(matchedTagTintPixels(ownRow), 0);
    // The label's padding makes the tag match's row the taller one.
    EXPECT_GT(matchRow.height(), ownRow.height());
}
