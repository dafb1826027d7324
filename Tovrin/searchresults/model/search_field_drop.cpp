/*
 * Follows a drag over the field and answers at each step from the URLs it is given, not from the
 * pending drop. enter() records that drop and switches the accessible name; exit() restores the
 * name at once but leaves the drop to a timer; perform() restores the name and clears the drop
 * after the file has been handed over.
 */
#include "Tovrin/searchresults/model/search_field_drop.h"

#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/files/document_kind.h"

#include <QFileInfo>

namespace tovrin {

namespace {
// "stage first=F" or "stage first=F second=S", then a line feed.
std::string traceLine(const char* stage, const char* first, bool firstValue, const char* second = nullptr,
                      bool secondValue = false) {
    std::string line(stage);
    line.append(" ").append(first).append(firstValue ? "=1" : "=0");
    if (second) line.append(" ").append(second).append(secondValue ? "=1" : "=0");
    line.push_back('\n');
    return line;
}
}  // namespace

// m_self holds this object's address and dies with it, so a timer closure that fires later finds
// its weak pointer expired and does nothing.
SearchFieldDrop::SearchFieldDrop(Now now, std::shared_ptr<ContinuousDelayTimer> timer)
    : m_now(std::move(now)), m_timer(std::move(timer)), m_self(std::make_shared<SearchFieldDrop*>(this)) {}

SearchFieldDrop::~SearchFieldDrop() = default;

std::optional<QUrl> SearchFieldDrop::draggedFile(const QList<QUrl>& urls) {
    std::optional<QUrl> file;
    for (const QUrl& url : urls) {
        // URLs that are not local are skipped, not refused: a web address beside one file still
        // gives the file, while a second local file gives none.
        if (!url.isLocalFile()) continue;
        if (file) return std::nullopt;
        file = url;
    }
    return file;
}

bool SearchFieldDrop::isImage(const QUrl& url) {
    const std::string extension = QFileInfo(url.path()).suffix().toLower().toStdString();
    // A name without an extension is never an image.
    return !extension.empty() && mediaKindImageExtensions().contains(extension);
}

bool SearchFieldDrop::tracing() const { return traceSink || UITestDragEventRecorder::shared(); }

void SearchFieldDrop::trace(const std::string& line) const {
    if (traceSink)
        traceSink(line);
    else if (const auto recorder = UITestDragEventRecorder::shared())
        recorder->append(line);
}

void SearchFieldDrop::announce(bool announcing) {
    if (announcing == m_announcing) return;
    // Set before the callback, so accessibleName() already gives the new text when called from it.
    m_announcing = announcing;
    if (onAccessibleNameChanged) onAccessibleNameChanged();
}

bool SearchFieldDrop::enter(const QList<QUrl>& urls, const QString& currentText, bool canDrop) {
    const auto file = draggedFile(urls);
    const bool supported = file && isImage(*file);
    // Traced before the refusal below, so refused drags are recorded too; "supported" leaves
    // canDrop out.
    if (tracing())
        trace(traceLine("search-entered", "urls", file.has_value(), "supported", supported));
    if (!supported || !canDrop) return false;
    m_pending = Pending{*file, currentText, m_now() + kPendingLifetime};
    announce(true);
    return true;
}

bool SearchFieldDrop::update(const QList<QUrl>& urls, bool canDrop) const {
    const auto file = draggedFile(urls);
    return canDrop && file && isImage(*file);
}

void SearchFieldDrop::exit() {
    announce(false);
    if (!m_pending) return;
    const QUrl url = m_pending->url;
    const auto expiresAt = m_pending->expiresAt;
    std::weak_ptr<SearchFieldDrop*> self = m_self;
    // The drop outlives the exit by the full lifetime. The URL and expiry are copied to identify
    // it, as a newer drag may have replaced it by then.
    m_timer->sleep(kPendingLifetime, {}, [self, url, expiresAt] {
        if (const auto alive = self.lock()) (*alive)->clearPending(url, expiresAt);
    });
}

void SearchFieldDrop::clearPending(const QUrl& url, std::chrono::nanoseconds expiresAt) {
    // The expiry is compared for identity, not with the clock: entering at 9 s stores 11 s, and
    // entering again with the same file at 10 s stores 12 s, so the first timer leaves the second
    // drop alone.
    if (m_pending && m_pending->url == url && m_pending->expiresAt == expiresAt) m_pending.reset();
}

bool SearchFieldDrop::prepare(const QList<QUrl>& urls, bool canDrop) {
    const auto file = draggedFile(urls);
    const bool accepted = canDrop && file && isImage(*file);
    if (tracing()) trace(traceLine("search-prepared", "urls", file.has_value(), "accepted", accepted));
    return accepted;
}

bool SearchFieldDrop::perform(const QList<QUrl>& urls, const std::function<bool(const QUrl&)>& useFile) {
    const auto file = draggedFile(urls);
    announce(false);
    if (!file) {
        if (tracing()) trace(traceLine("search-performed", "urls", false));
        return false;
    }
    if (tracing()) trace(traceLine("search-performed", "urls", true));
    // The pending drop is still readable while useFile runs and is cleared whatever it answers. No
    // image test is made here.
    const bool handled = useFile ? useFile(*file) : false;
    m_pending.reset();
    if (tracing()) trace(traceLine("search-callback", "handled", handled));
    return handled;
}

bool handleSearchFieldImageDrop(const QUrl& url, const std::function<void(const QUrl&)>& onImageDrop) {
    // True means the action was called; it returns nothing that could report a failure.
    if (!SearchFieldDrop::isImage(url) || !onImageDrop) return false;
    onImageDrop(url);
    return true;
}

}  // namespace tovrin
