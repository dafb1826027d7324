#pragma once
// A system symbol drawn in a colour role, redrawn when the design context of
// its window changes.
//
//   auto* symbol = new TovrinSymbolLabel("pause.circle", TovrinColorRole::warning, QSize(16, 16), row);
//   symbol->setSymbol("checkmark.circle.fill", TovrinColorRole::success);
//
// Main thread only.

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_context.h"

#include <QLabel>

#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

class TovrinSymbolLabel final : public QLabel {
    Q_OBJECT
public:
    TovrinSymbolLabel(std::string_view symbolName, TovrinColorRole role, QSize size = QSize(16, 16),
                      QWidget* parent = nullptr);

    const std::string& symbolName() const { return m_symbolName; }
    TovrinColorRole role() const { return m_role; }
    void setSymbol(std::string_view symbolName, TovrinColorRole role);

protected:
    bool event(QEvent* event) override;

private:
    void restyle(bool force);

    std::string m_symbolName;
    TovrinColorRole m_role;
    QSize m_size;
    std::optional<TovrinDesignContext> m_styledFor;
};

}  // namespace tovrin
