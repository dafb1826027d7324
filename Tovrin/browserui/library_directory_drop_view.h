#pragma once
// A library folder as a drop target: wraps any content (a sidebar row, a
// pane), highlights itself with "Copy here" or "Move here" while a drag of
// files is over it, and hands the drop to the file actions.
//
//   auto* drop = new LibraryDirectoryDropView(sidebar);
//   drop->setContent(row);
//   drop->setDestination("/home/me/Clips");
//   drop->setFileActions(&fileActions);
//   drop->setAccessibility("sidebar.folder.Clips", "Clips");
//
// Copy or move is chosen by chooseLibraryDropOperation (Ctrl copies, Shift
// moves, otherwise by volume). With the drag event recorder installed the
// view logs "entered urls=N mask=M", "prepare urls=N" and "perform urls=N".
// Main thread only.

#include "Tovrin/browser/library_drop_operation.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

class QLabel;

namespace tovrin {

class FileActionsModel;

class LibraryDirectoryDropView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 22;
    static constexpr int kCornerRadius = 6;
    static constexpr double kBorderWidth = 1.5;
    static constexpr double kHighlightFillAlpha = 0.18;
    static constexpr double kHighlightBorderAlpha = 0.9;
    static constexpr double kLabelBackgroundAlpha = 0.94;
    static constexpr int kLabelTrailingInset = 8;

    // Starts with no content, "/" as destination, no application state and
    // nothing highlighted; volumes come from the mount table.
    explicit LibraryDirectoryDropView(QWidget* parent = nullptr);
    ~LibraryDirectoryDropView() override;

    // Replaces the wrapped content, which fills the view; the view owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    void setDestination(const std::filesystem::path& folder);
    const std::filesystem::path& destination() const { return m_destination; }

    // Held weakly: a drop after they have gone is refused.
    void setFileActions(FileActionsModel* fileActions);
    FileActionsModel* fileActions() const;

    // The identifier becomes the object name, the label the accessible name.
    void setAccessibility(const QString& identifier, const QString& label);

    void setVolumeFacts(std::shared_ptr<const VolumeFactsProvider> volumes);

    std::optional<LibraryDropOperation> currentOperation() const { return m_currentOperation; }
    // "  Copy here  ", "  Move here  " or empty; hidden without an operation.
    QString operationLabelText() const;
    bool isOperationLabelShown() const;
    // "Copy to <folder>", "Move to <folder>" or "Folder drop target".
    QString accessibilityValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Border;

    std::optional<LibraryDropOperation> chooseOperation(const QDropEvent& event,
                                                        const std::vector<std::filesystem::path>& urls) const;
    void showOperation(std::optional<LibraryDropOperation> operation);
    void applyStyle();
    void placeOverlays();

    QWidget* m_content = nullptr;
    Border* m_border = nullptr;
    QLabel* m_operationLabel = nullptr;
    QPointer<FileActionsModel> m_fileActions;
    std::filesystem::path m_destination = "/";
    std::optional<LibraryDropOperation> m_currentOperation;
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
};

}  // namespace tovrin
