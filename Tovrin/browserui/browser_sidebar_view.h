#pragma once
// The library sidebar: the state's favourites and monitored folders as rows
// under their section headers; a click opens the folder, and each row is a
// drop target for files (LibraryDirectoryDropView).
//
//   auto* sidebar = new BrowserSidebarView(state, TovrinColorRole::content);
//   sidebar->setBackgroundColorRole(std::nullopt);   // floating: the drawer paints
//
// The rows follow the state's favourites, unavailable favourites and
// monitored folders. Main thread only.

#include "Tovrin/design/color_role.h"
#include "Tovrin/observation/binder.h"

#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace tovrin {

class AppState;
class LibraryDirectoryDropView;

class BrowserSidebarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthHint = 230;

    explicit BrowserSidebarView(AppState& state, std::optional<TovrinColorRole> backgroundRole = std::nullopt,
                                QWidget* parent = nullptr);
    ~BrowserSidebarView() override;

    void setBackgroundColorRole(std::optional<TovrinColorRole> role);
    std::optional<TovrinColorRole> backgroundColorRole() const { return m_backgroundRole; }
    // The folder rows in order: favourites, then monitored folders.
    const std::vector<LibraryDirectoryDropView*>& rows() const { return m_rows; }

    QSize sizeHint() const override { return {kWidthHint, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* sectionHeader(const char* title);

    AppState& m_state;
    std::optional<TovrinColorRole> m_backgroundRole;
    Binder m_binder;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_column = nullptr;
    std::vector<LibraryDirectoryDropView*> m_rows;
};

}  // namespace tovrin
