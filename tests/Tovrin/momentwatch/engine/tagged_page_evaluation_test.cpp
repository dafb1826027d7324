// The tag-aware strategy over a real tag database, transcript index and
// media files made with ffmpeg: which files are candidates, how their
// durations are found and kept, paging, and where context is added.
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"

#include "Tovrin/files/media_duration.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcripts.h"

#include "tests/Tovrin/momentwatch/engine/paged_exact_summary.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Engine = MomentWatchQueryEngine;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class TaggedEvaluationTest : public ::testing::Test {
protected:
    test::TempFolder m_dir;
    std::string m_root = fs::canonical(m_dir.path()).string();
    std::shared_ptr<InjectedVolumeFacts> m_volumes = test::volumeAt(m_dir.path(), true);
    std::shared_ptr<TranscriptStore> m_store = std::make_shared<TranscriptStore>(m_dir / "transcripts.sqlite");
    std::shared_ptr<UserTagStore> m_tags =
        std::make_shared<UserTagStore>(UserTagStore::openWriter(m_dir / "user-tags.sqlite"), m_volumes);
    std::vector<std::string> m_measured;  // every path the duration operation was asked about
    Engine::MediaDuration m_measure = Engine::defaultMediaDuration;

    Engine engine(std::shared_ptr<UserTagStore> tags = nullptr) {
        return Engine(m_store, tags ? tags : m_tags, nullptr, [this](const std::string& path) {
            m_measured.push_back(path);
            return m_measure(path);
        });
    }
    std::string dir(const std::string& relative) const { return m_root + "/" + relative; }

    // Audio of the given length; with container false a stream whose file
    // states no duration of its own (Matroska written to a pipe).
    std::string audio(const std::string& relative, double seconds, bool container = true) const {
        const fs::path path = m_dir / relative;
        fs::create_directories(path.parent_path());
        const std::string source = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t " +
                                   std::to_string(seconds);
        const std::string command = container ? source + " " + quoted(path.string())
                                              : source + " -c:a pcm_s16le -f matroska pipe:1 > " + quoted(path.string());
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return fs::canonical(path).string();
    }
    std::string plain(const std::string& relative, const std::string& bytes = "not media") const {
        const fs::path path = m_dir / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return fs::canonical(path).string();
    }
    UserTagSource tag(const std::string& path, const std::vector<std::string>& names,
                      UserTagExtent extent = UserTagExtent::wholeFile()) const {
        const auto sources = m_tags->resolveSources({UserTagSource::observe(path, Uuid::random(), true, *m_volumes)});
        m_tags->assignTags(names, {{sources.at(0).id, extent}}, sources);
        return sources.at(0);
    }
    static UserTagExtent range(double start, double end) { return UserTagExtent::range(MomentInterval(start, end)); }
    // Rows of 1 s each at the given starts.
    void transcript(const std::string& path, const std::vector<std::pair<double, std::string>>& rows,
                    double duration = 60) const {
        TranscriptDocument document;
        document.engine = "pocketsphinx";
        document.languageCode = "en-US";
        document.durationSeconds = duration;
        for (std::size_t i = 0; i < rows.size(); ++i)
            document.segments.push_back({std::int64_t(i), rows[i].first, 1.0, std::nullopt, rows[i].second});
        m_store->indexTranscript(path, fs::path(path).parent_path().string(), document, SystemTime{}, SystemTime{},
                                 document.effectiveCompletion());
    }
    static MomentWatchQueryInput watch(const std::string& query, const std::vector<std::string>& folders,
                                       std::optional<bool> follows = std::nullopt, double before = 0, double after = 0) {
        MomentWatchQueryInput input;
        input.scopePaths = folders;
        input.query = query;
        input.followsTags = follows;
        input.contextBeforeSeconds = before;
        input.contextAfterSeconds = after;
        return input;
    }
    static std::vector<std::string> files(const MomentPage& page) {
        std::vector<std::string> out;
        for (const auto& m : page.matches)
            if (out.empty() || out.back() != m.mediaPath) out.push_back(m.mediaPath);
        return out;
    }
    std::string column(const std::string& column, const UserTagSource& source) const {
        std::string out;
        m_tags->read([&](Connection& db) {
            Statement select = db.prepare("SELECT " + column + " FROM user_tag_sources WHERE id = ?");
            select.bind(1, source.id.string());
            out = !select.step() ? "<no row>" : select.isNull(0) ? "NULL" : select.columnText(0);
        });
        return out;
    }
};

TEST_F(TaggedEvaluationTest, TheDurationReadingUsesTheContainerOrTheStreams) {
    EXPECT_NEAR(readMediaDuration(audio("a/with.wav", 2)).value_or(-1), 2.0, 0.05);
    EXPECT_NEAR(readMediaDuration(audio("a/without.mka", 2, false)).value_or(-1), 2.0, 0.1);
    EXPECT_EQ(readMediaDuration(plain("a/text.wav")), std::nullopt);
    EXPECT_EQ(readMediaDuration(m_root + "/a/absent.wav"), std::nullopt);
}

// «tag:music» over folder A: a tagged audio file without a stored duration
// is measured once and remembered; an image never is; a file tagged with a
// tag the query does not name is skipped before any media work.
TEST_F(TaggedEvaluationTest, DurationsAreMeasuredOnceStoredAndNeverForImages) {
    const std::string song = audio("A/song.wav", 3);
    const std::string photo = plain("A/photo.jpg");
    const std::string other = audio("A/other.wav", 1);
    const UserTagSource songSource = tag(song, {"Music"});
    tag(photo, {"Music"});
    tag(other, {"Misc"});
    const auto query = watch("tag:music", {dir("A")});

    const MomentPage first = engine().evaluatePage(query, {}, {50, std::nullopt});
    EXPECT_EQ(m_measured, std::vector<std::string>{song});
    ASSERT_EQ(files(first), (std::vector<std::string>{photo, song}));
    EXPECT_EQ(first.matches[0].interval, MomentInterval(0, 0));  // an image has no duration
    EXPECT_NEAR(first.matches[1].interval.endSeconds(), 3.0, 0.05);
    EXPECT_EQ(first.matches[1].assetID, songSource.id.string());
    ASSERT_TRUE(first.matches[1].tagPresentation);
    EXPECT_EQ(first.matches[1].tagPresentation->tags, std::vector<std::string>{"Music"});
    EXPECT_EQ(column("status", songSource), "current");
    EXPECT_NEAR(std::stod(column("duration_seconds", songSource)), 3.0, 0.05);

    m_measured.clear();
    const MomentPage second = engine().evaluatePage(query, {}, {50, std::nullopt});
    EXPECT_EQ(m_measured, std::vector<std::string>{});
    EXPECT_EQ(second, first);
}

TEST_F(TaggedEvaluationTest, WithoutAUsableMeasurementTheLatestRangeOrRowIsTheDuration) {
    // The transcript ends at 40 s, a tagged range at 42 s; the whole-file tag
    // then covers 0 to 42 s.
    const std::string talk = audio("A/talk.wav", 1);
    tag(talk, {"Music"});
    tag(talk, {"Music"}, range(30, 42));
    transcript(talk, {{39, "closing words"}});
    const auto query = watch("tag:music OR closing", {dir("A")});
    for (const auto& failing : std::vector<Engine::MediaDuration>{
             [](const std::string&) -> std::optional<double> { throw std::runtime_error("cannot open"); },
             [](const std::string&) -> std::optional<double> { return std::nullopt; },
             [](const std::string&) -> std::optional<double> { return -3.0; },
             [](const std::string&) -> std::optional<double> { return std::numeric_limits<double>::infinity(); }}) {
        m_measure = failing;
        m_measured.clear();
        const MomentPage page = engine().evaluatePage(query, {dir("A")}, {50, std::nullopt});
        EXPECT_EQ(m_measured, std::vector<std::string>{talk});
        ASSERT_EQ(page.matches.size(), 1u);
        EXPECT_EQ(page.matches[0].interval, MomentInterval(0, 42));
        EXPECT_TRUE(page.matches[0].taggedExtent->isWholeFile());
    }
    // Nothing unusable was recorded.
    EXPECT_EQ(column("duration_seconds", m_tags->archive().sources.at(0)), "NULL");
}

// Tags alone may follow their files into other folders; scope folders are
// never searched recursively.
TEST_F(TaggedEvaluationTest, FollowingTagsBringsInTheirFoldersAndNothingElseDoes) {
    const std::string here = audio("A/here.wav", 1);
    const std::string moved = audio("B/moved.wav", 1);
    const std::string deep = audio("A/sub/deep.wav", 1);
    for (const auto& path : {here, moved, deep}) tag(path, {"Music"});
    struct Case {
        const char* what;
        std::string query;
        std::optional<bool> follows;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"following", "tag:music", true, {here, deep, moved}},
        {"not following", "tag:music", false, {here}},
        {"absent means not following", "tag:music", std::nullopt, {here}},
        {"a name is answered by the file alone too", "tag:music AND name:moved", true, {moved}},
        {"a transcript term stops following", "tag:music AND NOT budget", true, {here}},
        {"only when the query requires a tag", "tag:music OR name:moved", true, {here}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(files(engine().evaluatePage(watch(c.query, {dir("A")}, c.follows), {}, {50, std::nullopt})),
                  c.expected);
    }
}

// Which files are looked at: name: and path: clauses list the folders, tag
// clauses narrow to the files carrying a tag, and a file with neither rows
// nor a referenced tag is skipped before it is measured.
TEST_F(TaggedEvaluationTest, CandidatesFollowTheQuerysClauses) {
    const std::string client = audio("A/client.wav", 5);
    const std::string untagged = audio("A/untagged interview.wav", 5);
    const std::string spoken = audio("A/spoken.wav", 5);
    const std::string misc = audio("A/misc.wav", 5);
    tag(client, {"Client"}, range(1, 2));
    tag(misc, {"Misc"});
    transcript(spoken, {{1, "budget talk"}});
    const std::set<std::string> enabled = {dir("A")};
    // Nothing is remembered between the cases: no measurement is usable.
    m_measure = [](const std::string&) { return std::nullopt; };
    const std::vector<std::string> all = {client, misc, spoken, untagged};
    struct Case {
        const char* what;
        std::string query;
        std::vector<std::string> expected, measured;
    };
    const std::vector<Case> cases = {
        // A tagged range of tags alone needs no duration; the whole file does.
        {"a tag narrows to its files", "tag:client", {client}, {}},
        {"a whole-file tag is measured", "tag:misc", {misc}, {misc}},
        {"an unknown tag matches nothing", "tag:nobody", {}, {}},
        // With a transcript term every visited file is measured: only the
        // files the clauses select are visited.
        {"a transcript term or a tag", "budget OR tag:client", {client, spoken}, {client, spoken}},
        {"a transcript term and a tag", "budget AND tag:client", {}, {}},
        {"a name lists the folder", "name:interview AND NOT tag:client", {untagged}, all},
        {"a path lists it too", "path:misc OR tag:client", {client, misc}, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_measured.clear();
        EXPECT_EQ(files(engine().evaluatePage(watch(c.query, {dir("A")}), enabled, {50, std::nullopt})), c.expected);
        std::sort(m_measured.begin(), m_measured.end());
        EXPECT_EQ(m_measured, c.measured);
    }
}

TEST_F(TaggedEvaluationTest, PagesSkipUpToTheCursorAndEndWithoutOne) {
    const std::string a = audio("A/a.wav", 1), b = audio("A/b.wav", 1), c = audio("B/c.wav", 1);
    for (const auto& path : {c, b, a}) tag(path, {"Music"});
    const auto query = watch("tag:music", {dir("B"), dir("A")});
    const auto first = engine().evaluatePage(query, {}, {2, std::nullopt});
    EXPECT_EQ(files(first), (std::vector<std::string>{a, b}));
    EXPECT_EQ(first.nextCursor, (MomentPageCursor{dir("A"), b}));
    const auto second = engine().evaluatePage(query, {}, {2, first.nextCursor});
    EXPECT_EQ(files(second), std::vector<std::string>{c});
    EXPECT_FALSE(second.nextCursor);
    // A cursor between files: a.wav matches but lies before it.
    EXPECT_EQ(files(engine().evaluatePage(query, {}, {5, MomentPageCursor{dir("A"), dir("A") + "/a.x"}})),
              (std::vector<std::string>{b, c}));
    EXPECT_EQ(files(engine().evaluatePage(query, {}, {2, MomentPageCursor{dir("B"), c}})), std::vector<std::string>{});

    // The counts do not depend on the page size; Moments stand in for segments.
    const MomentWatchExactSummary expected{3, 3, 3};
    for (const std::int64_t size : {1, 2, 100}) EXPECT_EQ(engine().exactSummary(query, {}, size), expected);
    EXPECT_EQ(engine().rawSummary(query, {}), (MomentWatchRawSummary{3, 3}));
    EXPECT_THROW(engine().exactSummary(query, {}, 0), MomentWatchModelError);
}

// One page of every file counts what the pages counted: files of several
// Moments, of one, and candidates without any (a transcript that does not
// match, a tag the query does not name).
TEST_F(TaggedEvaluationTest, ExactSummariesCountWhatThePagesCounted) {
    const std::string a = audio("A/a.wav", 10), b = audio("A/b.wav", 1), c = audio("B/c.wav", 10),
                      d = audio("A/d.wav", 10), e = audio("B/e.wav", 10);
    tag(a, {"Music"}, range(1, 2));
    tag(a, {"Music"}, range(5, 6));
    tag(b, {"Music"});
    tag(c, {"Music"}, range(0, 1));
    tag(d, {"Other"});
    transcript(c, {{3, "budget here"}, {8, "budget again"}}, 10);
    transcript(e, {{2, "nothing"}}, 10);
    const std::set<std::string> enabled = {dir("A"), dir("B")};
    for (const char* query : {"tag:music", "tag:music OR budget", "budget AND NOT tag:other"}) {
        SCOPED_TRACE(query);
        const auto input = watch(query, {dir("B"), dir("A")}, std::nullopt, 1, 1);
        for (const std::int64_t size : {1, 2, 100})
            EXPECT_EQ(engine().exactSummary(input, enabled, size), test::pagedExactSummary(engine(), input, enabled, size));
    }
    EXPECT_EQ(engine().exactSummary(watch("tag:music", {dir("B"), dir("A")}), enabled, 1),
              (MomentWatchExactSummary{4, 4, 3}));
}

TEST_F(TaggedEvaluationTest, OnlyRangesFoundByTranscriptTermsOutsideTaggedRangesGetContext) {
    const std::string talk = audio("A/talk.wav", 10);
    tag(talk, {"Client"}, range(2, 4));
    transcript(talk, {{2.5, "inside the tag"}, {7, "budget later"}}, 10);
    const std::set<std::string> enabled = {dir("A")};
    const auto intervals = [&](const std::string& query) {
        std::vector<MomentInterval> out;
        for (const auto& m : engine().evaluatePage(watch(query, {dir("A")}, std::nullopt, 2, 3), enabled,
                                                   {50, std::nullopt})
                                 .matches)
            out.push_back(m.interval);
        return out;
    };
    // Tags alone keep their ranges exactly, whatever the context.
    EXPECT_EQ(intervals("tag:client"), std::vector<MomentInterval>{MomentInterval(2, 4)});
    // A transcript term's range is widened unless a tagged range holds it;
    // the end stops at the file's 10 s.
    EXPECT_EQ(intervals("tag:client OR budget"), (std::vector<MomentInterval>{{2, 4}, {5, 10}}));
    EXPECT_EQ(intervals("tag:client AND inside"), std::vector<MomentInterval>{MomentInterval(2.5, 3.5)});
}

TEST_F(TaggedEvaluationTest, FailuresEndTheEvaluation) {
    const std::string talk = audio("A/talk.wav", 1);
    tag(talk, {"Client"});
    const auto query = watch("tag:client", {dir("A")});
    const Engine noTags(m_store, nullptr, nullptr, nullptr);
    EXPECT_THROW(noTags.evaluatePage(query, {}, {50, std::nullopt}), MomentWatchQueryError);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(engine().evaluatePage(query, {}, {50, std::nullopt}, stop.get_token()), CancellationError);
    EXPECT_EQ(m_measured, std::vector<std::string>{});
}

}  // namespace
}  // namespace tovrin
