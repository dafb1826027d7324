#pragma once
// A notice of the document viewer in its one layout: the symbol, the title,
// its paragraphs (and an address line for address files), then the row of
// actions for the file: Quick Preview, Open With (a menu of the
// applications that can open it) and Show in File Manager, as the notice's
// action set says. Used by the failure view, the locked-PDF notice and the
// cloud, address and unsupported notices.
//
//   auto* notice = new DocumentNoticeView;
//   notice->present({"exclamationmark.triangle", "Document Preview Failed", {message}, std::nullopt, {},
//                    DocumentContentChoice::Actions::unsupported, url});
//   notice->onQuickLook = [&](const std::filesystem::path& url) { viewer.setQuickLookURL(url); };
//
// Main thread only.

#include "Tovrin/documentviewer/document_content_choice.h"
#include "Tovrin/documentviewer/document_viewer_controller.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tovrin {

class TovrinSymbolLabel;

struct DocumentNotice {
    std::string symbol;
    std::string title;
    std::vector<std::string> paragraphs;
    std::optional<std::string> address;  // shown in its own line, selectable, never a link
    std::string identifier;              // the notice's own, empty for none
    DocumentContentChoice::Actions actions = DocumentContentChoice::Actions::none;
    std::filesystem::path url;
    std::string addressIdentifier;
    friend bool operator==(const DocumentNotice&, const DocumentNotice&) = default;
};

class DocumentNoticeView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowSpacing = 14;
    static constexpr int kActionSpacing = 10;
    static constexpr int kActionTopPadding = 4;
    static constexpr int kPadding = 24;
    static constexpr int kMaximumWidth = 520;
    static constexpr int kSymbolSize = 32;

    static constexpr const char* kShowInFileManager = "Show in File Manager";
    static constexpr const char* kQuickPreview = "Quick Preview";
    static constexpr const char* kOpenWith = "Open With";

    explicit DocumentNoticeView(QWidget* parent = nullptr);

    void present(const DocumentNotice& notice);
    const DocumentNotice& notice() const { return m_notice; }

    std::function<void(const std::filesystem::path&)> onQuickLook;
    std::function<void(const std::filesystem::path&)> onReveal;
    // The Open With menu's items, asked when it opens (the default first;
    // none: "No app can open this file"); and the chosen one.
    using OpenWithEntry = DocumentViewerController::OpenWithEntry;
    std::function<std::vector<OpenWithEntry>(const std::filesystem::path&)> applications;
    std::function<void(const std::filesystem::path&, const OpenWithEntry&)> onOpenWith;
    QMenu* openWithMenu() const { return m_openWithMenu; }
    // Fills the menu as its opening does.
    void fillOpenWithMenu();

    QWidget* column() const { return m_column; }

private:

    DocumentNotice m_notice;
    QWidget* m_column;
    QVBoxLayout* m_rows;
    TovrinSymbolLabel* m_symbol;
    QLabel* m_title;
    std::vector<QLabel*> m_paragraphs;
    QLabel* m_address;
    QWidget* m_actions;
    QPushButton* m_quickLook;
    QToolButton* m_openWith;
    QMenu* m_openWithMenu;
    QPushButton* m_reveal;
};

}  // namespace tovrin
