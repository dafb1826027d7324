// The provenance card over data loaded from a real sidecar and transcript
// index: found sources open at a clipped moment through the application
// state, missing ones say where they were last seen, and the settings rows
// follow the stored context. Screenshots are kept as test artefacts.
#include "Tovrin/clipexport/clipexport_ui/clip_provenance_card.h"
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/design/design.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/transcriptclips/transcriptclips.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/widget_harness.h"

#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Builds a small media folder for each test, exports a merged clip's sidecar from it, then moves
// one source and deletes another, so that the data read back holds a found, a moved and a lost
// source. That data goes into a card in a real window, and the tests look up its controls by
// identifier, read their texts and click them. Clicks are checked through the viewers state the
// card was given, which keeps the last request for source media. The sidecar must be written
// before the files move, and the index filled before the data is read. The settings test skips the
// files and fills the data by hand.
TranscriptDocument sourceTranscript(const fs::path& path, const std::string& assetID) {
    TranscriptDocument document;
    document.engine = "pocketsphinx";
    document.languageCode = "en-US";
    document.sourceURL = path.string();
    document.durationSeconds = 120;
    document.assetID = assetID;
    // 24 segments of 5 seconds cover 0 to 120 without a gap, matching the duration set above, so
    // each range cut below lies on text. The range 62 to 64.5, for example, falls in segment 12,
    // which runs from 60 to 65.
    for (int i = 0; i < 24; ++i) document.segments.push_back({i, i * 5.0, 5.0, std::nullopt, "words"});
    return document;
}

class ClipProvenanceCardTest : public ::testing::Test {
protected:
    // The font and locale are fixed before the state or any widget exists, because the tests
    // compare formatted texts and where a long one is cut.
    ClipProvenanceCardTest() {
        test::useFixedFontAndLocale();
        m_state = m_services.makeState();
    }

    // Makes a small placeholder at a path relative to the test folder. The parent folders come
    // first because a file stream does not create them, and the unnamed stream closes at the end
    // of its statement, so the file is complete when the path is returned.
    fs::path file(const std::string& name) {
        const fs::path path = m_folder / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "media";
        return path;
    }

    // A merged output cut twice from the interview, once from the keynote
    // (moved after the export and indexed at its new place) and once from a
    // file that is gone.
    ClipProvenanceData mergedWithMovedAndMissingSources(bool withIndex = true) {
        m_interview = file("talks/interview.mov");
        m_keynote = file("talks/keynote.mp4");
        m_missing = file("talks/old/a very long folder name that the card cuts in the middle/missing.mov");
        // Each window carries its source's transcript with an asset ID made from the file's stem,
        // so keynote.mp4 gets ASSET-keynote. The index entry below repeats that ID by hand, since
        // the renamed file's stem would give a different one.
        const auto window = [](const fs::path& source, ClipRange range) {
            SupercutSidecarWindow w;
            w.sourcePath = source.string();
            w.source = sourceTranscript(source, "ASSET-" + source.stem().string());
            w.range = range;
            return w;
        };
        const fs::path output = file("exports/Merged.mp4");
        ClipExportOptions options;
        options.mode = ClipExportMode::original;
        options.paddingSeconds = 0.5;
        // The order of the windows sets the numbers in the card's identifiers: interview 0,
        // keynote 1, missing 2. The interview comes first and third, so its two cuts must be
        // gathered into one group although they are not neighbours.
        const auto document = TranscriptClipSlicer::inheritedTranscript(
            {window(m_interview, {10, 15}), window(m_keynote, {62, 64.5}), window(m_interview, {40, 42}),
             window(m_missing, {3, 4})},
            output.string(), options, std::string("budget review"));
        // Written while the sources are still at their first places, so the sidecar records paths
        // that the rename and removal below make stale.
        EXPECT_TRUE(TranscriptSidecar::write(document, output));

        // Both the folder and the file name change, so neither the recorded path nor the recorded
        // name leads to the file any more.
        m_movedKeynote = m_folder / "archive" / "keynote 2026.mp4";
        fs::create_directories(m_movedKeynote.parent_path());
        fs::rename(m_keynote, m_movedKeynote);
        fs::remove(m_missing);
        // The store is local and closes when this function returns, before a card is shown. The
        // moved file's new path therefore has to be looked up during the read below.
        TranscriptStore store(m_folder / "transcripts.sqlite");
        const auto indexed = sourceTranscript(m_movedKeynote, "ASSET-keynote");
        store.indexTranscript(m_movedKeynote.string(), m_movedKeynote.parent_path().string(), indexed, SystemTime{},
                              SystemTime{}, indexed.effectiveCompletion());
        // The index is filled in both cases and only the pointer differs, so a test without the
        // index sees exactly the same files and sidecar.
        auto data = ClipProvenanceData::read(output, withIndex ? &store : nullptr);
        EXPECT_TRUE(data);
        // A failed read has already been recorded by the expectation, which does not stop the
        // function. Empty data is returned so that an empty optional is not dereferenced.
        return data ? *data : ClipProvenanceData{};
    }

    // Shows the data in a new window and returns the card, which belongs to that window: the
    // pointer is good only until the next call or the end of the test.
    ClipProvenanceCard* show(ClipProvenanceData data) {
        // Replacing the window destroys the previous one with its card, so a loop can call this
        // repeatedly and lookups by identifier find only the latest card.
        m_window = std::make_unique<QWidget>();
        new TovrinDesignRootModifier(m_window.get(), nullptr);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(12, 12, 12, 12);
        auto* card = new ClipProvenanceCard(m_state->viewers(), std::move(data));
        layout->addWidget(card);
        // The stretch takes the spare height, so the card is not pulled to fill the window.
        layout->addStretch(1);
        // The width matters to the tests: less the two margins of 12, the card has 296 across,
        // which is what forces the long path of the missing source to be cut.
        m_window->resize(320, 360);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), test::eventWaitMs()));
        return card;
    }

    // Clicks and waits for the state to be asked, on a later turn of the loop.
    std::optional<SourceMediaRequest> clickAndAwaitRequest(QWidget* control) {
        // The spy has to exist before the click, or a signal sent during the click would be
        // missed.
        QSignalSpy requested(&m_state->viewers(), &ViewersState::sourceMediaRequested);
        test::click(control);
        // Waiting only notices a further signal, so one that has already arrived is checked for
        // first. A timeout gives no request, which compares unequal to the request a test expects.
        if (requested.isEmpty() && !requested.wait(test::eventWaitMs())) return std::nullopt;
        return m_state->viewers().lastSourceMediaRequest();
    }

    // Gives an empty string when the row is missing or is not an eliding label, so callers check
    // with hasValue whether a row exists at all.
    QString valueText(const char* label) {
        auto* value = qobject_cast<ElidingLabel*>(findByIdentifier(m_window.get(), QStringLiteral("clip-provenance.value.") + label));
        return value ? value->text() : QString();
    }
    bool hasValue(const char* label) {
        return findByIdentifier(m_window.get(), QStringLiteral("clip-provenance.value.") + label) != nullptr;
    }

    // Collects labels at any depth below the widget, because the times and the length in a row
    // have no identifiers of their own. Tests search the list and do not rely on its order.
    std::vector<QString> labelTexts(QWidget* root) {
        std::vector<QString> texts;
        for (auto* label : root->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts.push_back(label->text());
        return texts;
    }

    // Saves the window into the build tree, not the test's temporary folder, so the picture
    // outlives the test. The name decides the path, so each screenshot needs its own.
    void keep(const std::string& name) {
        const fs::path folder = fs::path(TOVRIN_BINARY_DIR) / "test-artefacts" / "clip-provenance-card";
        fs::create_directories(folder);
        EXPECT_TRUE(test::grabPng(m_window.get(), (folder / (name + ".png")).string())) << name;
    }

    test::TempFolder m_folder;
    test::TempFolder m_stateFolder;  // the state's own support and configuration folders
    // Built from the state folder's paths, so that folder has to be declared above it.
    test::AppStateServices m_services{m_stateFolder / "support", m_stateFolder / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    // The order of these members matters, as they are destroyed in reverse: the window with its
    // card goes first, then the state whose viewers the card was given, then the services and the
    // folders.
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_window;
    // Set by mergedWithMovedAndMissingSources. The keynote and missing paths stay as recorded,
    // although no file is left at either.
    fs::path m_interview, m_keynote, m_movedKeynote, m_missing;
};

TEST_F(ClipProvenanceCardTest, FoundSourcesOpenAtTheirClippedMomentsAndAMovedOneAtItsNewPlace) {
    ClipProvenanceCard* card = show(mergedWithMovedAndMissingSources());
    const auto groups = card->sourceGroups();
    ASSERT_EQ(groups.size(), 3U);
    EXPECT_EQ(groups[0].path, m_interview.string());
    EXPECT_EQ(groups[0].entries.size(), 2U);
    // The group keeps the recorded path even though the source was found elsewhere; the new path
    // only shows up in the request sent by a click.
    EXPECT_EQ(groups[1].path, m_keynote.string());

    auto* interview = test::find<LinkButton>(m_window.get(), QStringLiteral("clip-provenance.source.0"));
    ASSERT_NE(interview, nullptr);
    EXPECT_EQ(interview->text(), QStringLiteral("interview.mov"));
    EXPECT_EQ(interview->toolTip(), QStringLiteral("Open the source at the first clipped moment"));
    EXPECT_EQ(interview->inkRole(), TovrinColorRole::accent);
    EXPECT_FALSE(interview->icon().isNull());

    // The moved keynote: its header opens the new path at its first entry's start.
    auto* keynote = test::find<LinkButton>(m_window.get(), QStringLiteral("clip-provenance.source.1"));
    ASSERT_NE(keynote, nullptr);
    EXPECT_EQ(keynote->text(), QStringLiteral("keynote.mp4"));  // the recorded name
    // The keynote was cut from 62 to 64.5 with 0.5 of padding. The request carries 62 and not
    // 61.5, so padding does not shift the moment opened, and its last part names the export the
    // card belongs to.
    EXPECT_EQ(clickAndAwaitRequest(keynote),
              (SourceMediaRequest{m_movedKeynote.string(), 62, card->data().mediaURL}));

    // The interview's second row opens at that row's own start.
    auto* second = test::find(m_window.get(), QStringLiteral("clip-provenance.entry.0.1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->toolTip(), QStringLiteral("Open the source at 00:40"));
    const auto texts = labelTexts(second);
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("00:40 \u2013 00:42")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("\u00B7 00:02")), texts.end());
    EXPECT_EQ(clickAndAwaitRequest(second), (SourceMediaRequest{m_interview.string(), 40, card->data().mediaURL}));
    // A row that can be opened carries no opacity effect, whereas the rows of a lost source are
    // faded.
    EXPECT_EQ(second->graphicsEffect(), nullptr);
    keep("resolved-and-unresolved-with-context");
}

TEST_F(ClipProvenanceCardTest, AMissingSourceSaysWhereItWasLastSeenAndItsRowsDoNothing) {
    show(mergedWithMovedAndMissingSources());
    auto* header = test::find(m_window.get(), QStringLiteral("clip-provenance.source.2"));
    ASSERT_NE(header, nullptr);
    // The header of a lost source is not a button of any kind, so it offers nothing to press.
    EXPECT_EQ(qobject_cast<QAbstractButton*>(header), nullptr);
    auto* lastSeen = test::find<ElidingLabel>(m_window.get(), QStringLiteral("clip-provenance.source.2.last-seen"));
    ASSERT_NE(lastSeen, nullptr);
    EXPECT_EQ(lastSeen->text(), QStringLiteral("Source not found. Last seen at ") + QString::fromStdString(m_missing.string()));
    EXPECT_EQ(lastSeen->lineLimit(), 2);
    // Too long for two lines of the card: cut in the middle, keeping both ends.
    const QString shown = lastSeen->shownText();
    EXPECT_TRUE(shown.contains(QStringLiteral("\u2026")));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Source not found.")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("missing.mov")));

    auto* row = test::find(m_window.get(), QStringLiteral("clip-provenance.entry.2.0"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(qobject_cast<QAbstractButton*>(row), nullptr);
    auto* faded = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    ASSERT_NE(faded, nullptr);
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.5);
    QSignalSpy requested(&m_state->viewers(), &ViewersState::sourceMediaRequested);
    test::click(row);
    // A request may be made on a later turn of the loop, so posted events are delivered before
    // concluding that none came.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(requested.isEmpty());
    // Each test gets a fresh fixture and state, so no request from another test can be left here.
    EXPECT_EQ(m_state->viewers().lastSourceMediaRequest(), std::nullopt);
}

TEST_F(ClipProvenanceCardTest, WithoutTheIndexAMovedSourceShowsAsNotFound) {
    show(mergedWithMovedAndMissingSources(/*withIndex=*/false));
    // The interview never moved: its recorded path still exists, so it is found without the index.
    EXPECT_NE(qobject_cast<LinkButton*>(test::find(m_window.get(), QStringLiteral("clip-provenance.source.0"))), nullptr);
    auto* keynote = test::find(m_window.get(), QStringLiteral("clip-provenance.source.1"));
    EXPECT_EQ(qobject_cast<QAbstractButton*>(keynote), nullptr);
    auto* lastSeen = test::find<ElidingLabel>(m_window.get(), QStringLiteral("clip-provenance.source.1.last-seen"));
    ASSERT_NE(lastSeen, nullptr);
    // The text names the recorded path, as nothing here knows the new place.
    EXPECT_EQ(lastSeen->text(), QStringLiteral("Source not found. Last seen at ") + QString::fromStdString(m_keynote.string()));
    auto* row = test::find(m_window.get(), QStringLiteral("clip-provenance.entry.1.0"));
    ASSERT_NE(row, nullptr);
    EXPECT_NE(qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect()), nullptr);
    keep("moved-source-without-index");
}

TEST_F(ClipProvenanceCardTest, TheSettingsRowsFollowTheStoredContext) {
    struct Case {
        const char* what;
        std::optional<ClipOriginContext> context;
        // An empty optional means the row must be absent, not shown blank.
        std::optional<QString> query, cut, padding;
    };
    // The cases fix these rules: padding is shown to one decimal, so 1.24 reads 1.2s; an empty
    // query counts as none; a mode without a title of its own is shown as stored; and without a
    // context all three rows are left out.
    const std::vector<Case> cases = {
        {"precise with a query", ClipOriginContext{"precise", 0.5, "budget"}, QStringLiteral("\u201Cbudget\u201D"),
         QStringLiteral("Precise (re-encode)"), QStringLiteral("0.5s")},
        {"fast without a query", ClipOriginContext{"fast", 1.24, std::nullopt}, std::nullopt,
         QStringLiteral("Original (lossless, for editing)"), QStringLiteral("1.2s")},
        {"web playback, empty query", ClipOriginContext{"webPlayback", 0, ""}, std::nullopt,
         QStringLiteral("Web Playback"), QStringLiteral("0.0s")},
        {"an unlisted mode", ClipOriginContext{"hyperspeed", 2, "x"}, QStringLiteral("\u201Cx\u201D"),
         QStringLiteral("hyperspeed"), QStringLiteral("2.0s")},
        {"no context", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClipProvenanceData data;
        data.mediaURL = "/exports/clip.mov";
        data.origin = {{"/talks/gone.mov", std::nullopt, 12, 10, 0}};  // ends before it starts
        data.context = c.context;
        data.exportedAt = SystemTime(std::chrono::seconds(1'797'000'000));
        show(data);
        // Presence is compared before the text, so a missing row is reported as missing and not as
        // a wrong value.
        EXPECT_EQ(hasValue("Query"), c.query.has_value());
        if (c.query) {
            EXPECT_EQ(valueText("Query"), *c.query);
        }
        EXPECT_EQ(hasValue("Cut"), c.cut.has_value());
        if (c.cut) {
            EXPECT_EQ(valueText("Cut"), *c.cut);
        }
        EXPECT_EQ(hasValue("Padding"), c.padding.has_value());
        if (c.padding) {
            EXPECT_EQ(valueText("Padding"), *c.padding);
        }
        // The expected text comes from the card's own formatter, so this checks that the row uses
        // it with the system locale. The format itself is checked in the test below.
        EXPECT_EQ(valueText("Exported"), ClipProvenanceCard::exportDateText(data.exportedAt, QLocale::system()));
        // The inverted entry shows no length.
        const auto texts = labelTexts(test::find(m_window.get(), QStringLiteral("clip-provenance.entry.0.0")));
        EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("\u00B7 00:00")), texts.end());
        if (!c.context) keep("unresolved-without-context");
    }
}

TEST(ClipProvenanceCardDate, TheExportDateIsAbbreviatedWithAShortTime) {
    const SystemTime date(std::chrono::seconds(1'797'000'000));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString text = ClipProvenanceCard::exportDateText(date, english);
    // The expected date and time use the machine's own time zone, so the test holds in whatever
    // zone it runs.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1'797'000'000);
    // Only the start and the end are compared, which leaves the wording between date and time to
    // the formatter.
    EXPECT_TRUE(text.startsWith(english.toString(local.date(), QStringLiteral("MMM d, yyyy")))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(english.toString(local.time(), QLocale::ShortFormat))) << text.toStdString();
    EXPECT_FALSE(text.contains(english.dayName(local.date().dayOfWeek()))) << text.toStdString();
}

}  // namespace
