#pragma once
// What happens to a window's toolbar while the play-mode chrome hides and
// restores it: each event becomes one line in the "Toolbar" log category
// (the one log sink, at the default level) and one entry of the 40 newest, which the settings window and the
// UI-testing probe read.
//
//   ToolbarDiagnostics& log = ToolbarDiagnostics::shared();
//   log.record("chrome.attach", ToolbarWindowFacts{42, toolbar}, "");
//   log.newest();  // "chrome.attach toolbar=7f3a visible=true items=2 library[hosted],jobs[hosted] "
//
// One change signal, for the entries. Main thread only.

#include <QObject>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class ToolbarItemHosting {
    noview = 1,  // the item has no widget
    detached,    // its widget is in no shown window
    hosted,
};

struct ToolbarItemFacts {
    std::string identifier;
    ToolbarItemHosting hosting = ToolbarItemHosting::noview;
};

struct ToolbarFacts {
    std::uintptr_t identity = 0;  // the toolbar object's address, for telling toolbars apart
    bool isVisible = false;
    std::vector<ToolbarItemFacts> items;
};

// A window as the log names it: its window-system number (-1 for none yet)
// and its toolbar, if it has one.
struct ToolbarWindowFacts {
    long long number = -1;
    std::optional<ToolbarFacts> toolbar;
};

// "none" without a toolbar; else the identity in lower-case hexadecimal,
// " visible=true|false", " items=N", a blank and the items joined by ","
// as identifier[noview|detached|hosted].
std::string toolbarDescription(const std::optional<ToolbarFacts>& toolbar);

class ToolbarDiagnostics final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kRecentLimit = 40;

    explicit ToolbarDiagnostics(QObject* parent = nullptr);

    // The application's one log; tests and tools make their own.
    static ToolbarDiagnostics& shared();

    // Logs event, window number, toolbar description and detail, and keeps
    // event + " toolbar=" + description + " " + detail as the newest entry.
    // No window: number -1 and toolbar "none". Never fails.
    void record(std::string_view event, const std::optional<ToolbarWindowFacts>& window, std::string_view detail);
    // The window's toolbar was replaced: "window.toolbar changed" with the
    // new toolbar and the detail "previous=" + the old one's description.
    void toolbarChanged(const ToolbarWindowFacts& window, const std::optional<ToolbarFacts>& previous);

    // Oldest first, at most kRecentLimit.
    const std::deque<std::string>& recent() const { return m_recent; }
    // The newest entry, or empty.
    std::string newest() const;

signals:
    void changed();

private:
    std::deque<std::string> m_recent;
};

}  // namespace tovrin
