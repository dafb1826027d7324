#pragma once
// The library window's dialogs as widgets, each drawn from a DialogRequest
// and reporting its buttons, Escape and a close back to the presenter. None
// closes itself: MainWindowDialogs closes one when its member has gone, so a
// watching dialog stays up until a button answers it.
//
//   auto* alert = new DialogAlert(presenter, *presenter.current(), window);
//   alert->open();                       // window-modal
//   alert->apply(*presenter.current());  // the same dialog, newer texts
//
// Every text is shown as plain text: names may hold quotes, "%" or markup.
// Main thread only.

#include "Tovrin/appstate/dialog_presenter.h"
#include "Tovrin/observation/keyed_item_model.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <optional>

#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace tovrin {

class TovrinSymbolLabel;

// What the window's dialog host asks of every dialog it shows.
class HostedDialog {
public:
    virtual ~HostedDialog() = default;
    virtual QDialog* dialog() = 0;
    // Newer texts and enabled states of the same kind of request.
    virtual void apply(const DialogRequest& request) = 0;
    // The member has gone: the dialog hides for good.
    virtual void closeByHost() = 0;
};

namespace detail {

// A dialog whose dismissals go to the presenter instead of closing it.
template <typename Base>
class PresentedDialog : public Base, public HostedDialog {
public:
    PresentedDialog(DialogPresenter& presenter, DialogKind kind, QWidget* parent)
        : Base(parent), m_presenter(presenter), m_kind(kind) {
        this->setWindowModality(Qt::WindowModal);
    }

    QDialog* dialog() override { return this; }
    DialogKind kind() const { return m_kind; }
    DialogPresenter& presenter() const { return m_presenter; }

    // Escape and a window-manager close: the presenter decides.
    void reject() override { m_presenter.dismiss(m_kind); }
    void done(int result) override {
        if (m_closing) Base::done(result);
    }
    void closeByHost() override {
        m_closing = true;
        Base::done(QDialog::Rejected);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // QMessageBox would click a button it guesses; Escape is a dismissal.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            reject();
            return;
        }
        Base::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (m_closing) {
            Base::closeEvent(event);
            return;
        }
        reject();
        if (m_closing) event->accept(); else event->ignore();
    }
    void pressButton(const std::string& title) { m_presenter.press(m_kind, title); }

private:
    DialogPresenter& m_presenter;
    DialogKind m_kind;
    bool m_closing = false;
};

}  // namespace detail

// An alert of title, message and buttons.
class DialogAlert final : public detail::PresentedDialog<QMessageBox> {
public:
    DialogAlert(DialogPresenter& presenter, const DialogRequest& request, QWidget* parent);
    void apply(const DialogRequest& request) override;
    QPushButton* buttonTitled(const QString& title) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyDefault();
    std::vector<DialogButton> m_buttons;
    std::vector<QPushButton*> m_pushButtons;
    std::optional<std::size_t> m_default;
};

// A row of buttons drawn from a request, rebuilt only when its buttons change.
class DialogButtonRow final : public QWidget {
public:
    DialogButtonRow(std::function<void(const std::string&)> press, QWidget* parent = nullptr);
    void apply(const DialogRequest& request);
    QPushButton* buttonTitled(const QString& title) const;

private:
    std::function<void(const std::string&)> m_press;
    QHBoxLayout* m_row;
    std::vector<DialogButton> m_buttons;
    std::vector<QPushButton*> m_pushButtons;
};

// The Moment Watch rename: a name field bound to the state's draft.
class MomentWatchRenameAlert final : public detail::PresentedDialog<QDialog> {
public:
    MomentWatchRenameAlert(DialogPresenter& presenter, const DialogRequest& request, QWidget* parent);
    void apply(const DialogRequest& request) override;
    QLineEdit* field() const { return m_field; }
    DialogButtonRow* buttons() const { return m_buttons; }

private:
    QLabel* m_title;
    QLineEdit* m_field;
    DialogButtonRow* m_buttons;
};

// The rename sheet, 420 wide: "Rename File", the name field bound to the
// draft ("media.rename.name"), the note, Cancel and Rename (Return, while
// the name is one the rename can use).
class MediaRenameSheet final : public detail::PresentedDialog<QDialog> {
public:
    static constexpr int kWidth = 420;
    MediaRenameSheet(DialogPresenter& presenter, const DialogRequest& request, QWidget* parent);
    void apply(const DialogRequest& request) override;
    QLineEdit* field() const { return m_field; }
    DialogButtonRow* buttons() const { return m_buttons; }

private:
    QLabel* m_title;
    QLineEdit* m_field;
    QLabel* m_note;
    DialogButtonRow* m_buttons;
};

// The bordered list of the trash sheets: one row per item (symbol, the name
// elided in the middle, its size or "Folder"), alternating backgrounds, as
// high as its rows up to 288 and scrolling past that.
class TrashItemList final : public QListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;
    explicit TrashItemList(QWidget* parent = nullptr);
    void apply(const std::vector<DialogListRow>& rows, int height);
    KeyedListModel<DialogListRow>& model() const { return *m_model; }

private:
    KeyedListModel<DialogListRow>* m_model;
};

// Both trash sheets, 480 wide: the confirmation (trash symbol, title, kind
// summary and size, the items, the note, Cancel and Move to Trash) and the
// folder hand-off (folder symbol, its explanation, folders then files,
// Cancel, the files button, the file manager button).
class TrashSheet final : public detail::PresentedDialog<QDialog> {
public:
    static constexpr int kWidth = 480;
    TrashSheet(DialogPresenter& presenter, const DialogRequest& request, QWidget* parent);
    void apply(const DialogRequest& request) override;
    TrashItemList* list() const { return m_list; }
    DialogButtonRow* buttons() const { return m_buttons; }

private:
    TovrinSymbolLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_subtitle;
    TrashItemList* m_list;
    QLabel* m_note;
    DialogButtonRow* m_buttons;
};

}  // namespace tovrin
