#pragma once

// Answers the next file dialog the code under test opens (it runs its own
// event loop): looks at it, then accepts it with a path typed into its name
// field, or dismisses it without one.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace tovrin::test {

inline void answerNextFileDialog(std::function<void(QFileDialog&)> look, std::optional<QString> typed) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, look = std::move(look), typed] {
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible()) dialog = candidate;
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        look(*dialog);
        if (!typed) return dialog->reject();
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(*typed);
        static_cast<QDialog*>(dialog)->accept();
    });
    poll->start(10);
}

}  // namespace tovrin::test
