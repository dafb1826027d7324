#pragma once
// The capability sheet of a folder being added, 520 wide: its title and
// introduction naming the folder, the Transcription and Visual Search options
// as cards with their switches, the footnote, and
// both switches off at first, "Cancel" and "Enable Intelligence" (disabled
// while both are off). It never closes itself: its presenter closes it by
// clearing the folder it shows; Escape and a window-manager close call the
// cancel action.
//
//   auto* sheet = new FolderIntelligenceSelectionSheet(folder, onEnable, onCancel, window);
//   sheet->open();   // window-modal
//
// Main thread only.

#include <QDialog>

#include <filesystem>
#include <functional>

class QPushButton;

namespace tovrin {

class SwitchToggle;

class FolderIntelligenceSelectionSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.transcription.capability-sheet";

    using EnableAction = std::function<void(bool transcription, bool visualSearch)>;
    FolderIntelligenceSelectionSheet(std::filesystem::path directory, EnableAction onEnable,
                                     std::function<void()> onCancel, QWidget* parent = nullptr);

    const std::filesystem::path& directory() const { return m_directory; }
    SwitchToggle* transcriptionToggle() const { return m_transcription; }
    SwitchToggle* visualSearchToggle() const { return m_visualSearch; }
    QPushButton* enableButton() const { return m_enable; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Its presenter is done with it: it hides for good.
    void closeByPresenter();

    void reject() override;
    void done(int result) override;

private:
    void syncEnabled();

    std::filesystem::path m_directory;
    EnableAction m_onEnable;
    std::function<void()> m_onCancel;
    SwitchToggle* m_transcription;
    SwitchToggle* m_visualSearch;
    QPushButton* m_enable;
    QPushButton* m_cancel;
    bool m_closing = false;
};

}  // namespace tovrin
