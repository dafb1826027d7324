// The demo studio's thumbnail warm-up over a thumbnail service whose
// generations the test holds and ends, on a virtual continuous clock: which
// files are asked for (folders never count toward the limit), that the
// warm-up ends only once every picture answered, and the wait for a running
// folder load, ended by the load or by the deadline.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/thumbnails/thumbnail_service.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin {
namespace thumbnail_warm_up_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The generations the service started, by file, held until the test ends them.
struct HeldGenerations {
    class Stream final : public ThumbnailRepresentationStream {
    public:
        Stream(HeldGenerations& owner, fs::path file) : m_owner(owner), file(std::move(file)) { m_owner.streams.push_back(this); }
        ~Stream() override { std::erase(m_owner.streams, this); }
        void start(Sink sink) override { m_sink = std::move(sink); }
        void cancel() override { m_sink = {}; }
        // The final picture, then the end unless the service dropped the stream on the picture.
        void deliver() {
            const Sink sink = m_sink;
            if (!sink.element) return;
            HeldGenerations& owner = m_owner;
            const Stream* self = this;
            QImage image(4, 3, QImage::Format_RGB32);
            image.fill(Qt::red);
            sink.element({image, true});
            if (std::find(owner.streams.begin(), owner.streams.end(), self) != owner.streams.end() && sink.finished)
                sink.finished();
        }

    private:
        HeldGenerations& m_owner;
        Sink m_sink;

    public:
        const fs::path file;
    };

    std::vector<std::string> requested;
    std::vector<Stream*> streams;

    std::unique_ptr<ThumbnailService> service() {
        return std::make_unique<ThumbnailService>(
            ThumbnailServiceConfiguration{}, [this](const fs::path& file, QSize) {
                requested.push_back(file.filename().string());
                return std::make_unique<Stream>(*this, file);
            });
    }
    // Ends the generation of one file.
    void deliver(const std::string& name) {
        for (Stream* stream : streams)
            if (stream->file.filename() == name) return stream->deliver();
        ADD_FAILURE() << "no generation of " << name;
    }
};

class ThumbnailWarmUpTest : public ::testing::Test {
protected:
    ThumbnailWarmUpTest() : m_services(m_root / "support", m_root / "config", {.withVisualSearch = false}) {
        m_services.inputs.continuousClock = [this] { return m_clock.now(); };
        m_services.inputs.delayTimer = m_clock.timer();
        m_state = m_services.makeState();
        m_state->replaceThumbnailService(m_generations.service());
    }

    // A listing of the names, those ending in "/" folders.
    void show(std::initializer_list<const char*> names) {
        FolderSnapshot snapshot{m_root / "Shown", {}};
        for (std::string name : names) {
            const bool folder = name.ends_with('/');
            if (folder) name.pop_back();
            snapshot.items.push_back(FileItem::placeholder(m_root / "Shown" / name, name, folder,
                                                           folder ? MediaKind::folder : MediaKind::image, false,
                                                           std::nullopt));
        }
        m_state->browserListing().setFolderSnapshot(std::move(snapshot));
    }
    static bool settles(const QFuture<void>& future) {
        return QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs());
    }

    test::TempFolder m_root;
    VirtualContinuousClock m_clock;
    test::AppStateServices m_services;
    std::unique_ptr<AppState> m_state;
    HeldGenerations m_generations;
};

TEST_F(ThumbnailWarmUpTest, TheFirstFilesAreAskedForAllAtOnceAndAwaited) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> listing;
        std::int64_t limit;
        std::vector<std::string> requested;
    };
    const Case cases[] = {
        {"fewer files than the limit", {"a.jpg", "b.jpg"}, 240, {"a.jpg", "b.jpg"}},
        {"folders never count", {"One/", "Two/", "a.jpg", "b.jpg", "c.jpg"}, 2, {"a.jpg", "b.jpg"}},
        {"folders only", {"One/", "Two/"}, 240, {}},
        {"an empty folder", {}, 240, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_generations.requested.clear();
        m_state->thumbnailService().removeAllThumbnails();
        show(c.listing);
        QFuture<void> warmed = m_state->browserListing().warmDemoStudioThumbnails(c.limit, 60s);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_generations.requested, c.requested);
        if (c.requested.empty()) {
            EXPECT_TRUE(warmed.isFinished());
            continue;
        }
        // It ends with the last picture, not before.
        for (std::size_t i = 0; i + 1 < c.requested.size(); ++i) m_generations.deliver(c.requested[i]);
        QTest::qWait(20);  // a short period: it does not end early
        EXPECT_FALSE(warmed.isFinished());
        m_generations.deliver(c.requested.back());
        EXPECT_TRUE(settles(warmed));
    }
}

TEST_F(ThumbnailWarmUpTest, ALoadStillRunningAtTheDeadlineWarmsTheListingOfThatMoment) {
    m_state->browserListing().setLoadingFolder(true);
    show({"old.jpg"});
    QFuture<void> warmed = m_state->browserListing().warmDemoStudioThumbnails(240, 60s);
    m_clock.advance(59s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_generations.requested.empty());
    show({"Sub/", "new.jpg", "next.jpg"});
    m_clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_generations.requested, (std::vector<std::string>{"new.jpg", "next.jpg"}));
    m_generations.deliver("new.jpg");
    m_generations.deliver("next.jpg");
    EXPECT_TRUE(settles(warmed));
}

TEST_F(ThumbnailWarmUpTest, TheLoadsEndStartsItBeforeTheDeadlineAndOnlyOnce) {
    m_state->browserListing().setLoadingFolder(true);
    show({"a.jpg"});
    QFuture<void> warmed = m_state->browserListing().warmDemoStudioThumbnails(240, 60s);
    m_clock.advance(5s);
    EXPECT_TRUE(m_generations.requested.empty());
    m_state->browserListing().setLoadingFolder(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_generations.requested, std::vector<std::string>{"a.jpg"});
    // Neither a second load nor the deadline asks again.
    m_state->browserListing().setLoadingFolder(true);
    m_state->browserListing().setLoadingFolder(false);
    m_clock.advance(60s);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_generations.requested, std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(m_clock.pendingSleeps(), 0u);
    m_generations.deliver("a.jpg");
    EXPECT_TRUE(settles(warmed));
}

}  // namespace thumbnail_warm_up_test
}  // namespace tovrin
