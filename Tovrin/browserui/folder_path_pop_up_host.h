#pragma once
// The current folder's path pop-up: a button showing the folder's name
// whose menu lists the folder and every folder enclosing it up to "/"
// (current first), each by its display name with its home-abbreviated path
// as tooltip. Choosing an enclosing folder calls onSelect with its
// standardized path; choosing the folder shown calls nothing. A name wider
// than the button is drawn truncated in the middle, the folder's path its
// tooltip.
//
//   auto* path = new FolderPathPopUpHost(tr("Current Folder"), [&](auto url) { state.openFolder(url); });
//   path->setFolder(state.currentFolder());   // the same folder again changes nothing
//
// Main thread only.

#include <QToolButton>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QMenu;

namespace tovrin {

class FolderPathPopUpHost final : public QToolButton {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const std::filesystem::path&)>;

    FolderPathPopUpHost(const QString& accessibilityLabel, OnSelect onSelect, QWidget* parent = nullptr);

    // The home written "~" in the tooltips (QDir::homePath() at first) and
    // the name of "/" (the root volume's, when it has one).
    void setHome(std::filesystem::path home) { m_home = std::move(home); }
    void setRootName(std::optional<std::string> name) { m_rootName = std::move(name); }
    void setOnSelect(OnSelect onSelect) { m_onSelect = std::move(onSelect); }
    void setAccessibilityLabel(const QString& label) { setAccessibleName(label); }

    // Standardized; the menu is built again only for another folder.
    void setFolder(const std::filesystem::path& folder);
    const std::optional<std::filesystem::path>& currentFolder() const { return m_currentFolder; }
    QMenu* chainMenu() const { return m_menu; }

    // What a chosen menu item does (the folder it names, standardized).
    void pathComponentClicked(const std::filesystem::path& folder);

    // A pane narrower than the name draws it truncated in the middle.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString displayedName() const;

    OnSelect m_onSelect;
    std::filesystem::path m_home;
    std::optional<std::string> m_rootName;
    std::optional<std::filesystem::path> m_currentFolder;
    QMenu* m_menu;
};

}  // namespace tovrin
