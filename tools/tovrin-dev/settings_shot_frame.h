#pragma once
// A settings section drawn alone for `ui shot`: the window's background and
// the page's margins around it, as the settings window shows it.

#include "Tovrin/design/design.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace tovrin::dev {

inline std::unique_ptr<QWidget> settingsShotFrame(QWidget* content) {
    auto frame = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(frame.get());
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(content);
    column->addStretch(1);
    tovrinBackground(frame.get(), TovrinColorRole::window);
    return frame;
}

}  // namespace tovrin::dev
