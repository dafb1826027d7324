#pragma once
// The one-line field a query of the search language is typed in: a prompt,
// the capabilities the query is written for, a literal flag (the text is
// plain text, not a query), focus taken whenever the focus request changes
// (a request of 0 takes none), and Return and Escape handed to the owner's
// submit and cancel actions when it gives them (else the line edit's own
// behaviour, which neither steps nor closes anything).
//
//   auto* field = new NativeQueryTextField;
//   field->setPrompt(tr("Find in document"));
//   field->setCapabilities(CanonicalSearchCapabilities::documentText());
//   connect(field, &QLineEdit::textEdited, ...);    // the owner's model takes the text
//   field->setFocusRequest(find.focusRequest());    // grows: the field takes focus
//
// Main thread only.

#include "Tovrin/search/canonical_search_query.h"

#include <QLineEdit>

#include <cstdint>
#include <functional>

namespace tovrin {

class NativeQueryTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit NativeQueryTextField(QWidget* parent = nullptr);

    void setPrompt(const QString& prompt) { setPlaceholderText(prompt); }
    QString prompt() const { return placeholderText(); }

    const CanonicalSearchCapabilities& capabilities() const { return m_capabilities; }
    void setCapabilities(CanonicalSearchCapabilities capabilities) { m_capabilities = std::move(capabilities); }

    bool isLiteral() const { return m_literal; }
    void setLiteral(bool literal) { m_literal = literal; }

    // A value other than the last one (and other than 0) takes keyboard focus.
    void setFocusRequest(std::int64_t request);
    std::int64_t focusRequest() const { return m_focusRequest; }

    // Given: Return (with or without Shift) runs it instead of the line edit's own handling.
    std::function<void(bool shift)> onSubmit;
    // Given: Escape runs it.
    std::function<void()> onCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CanonicalSearchCapabilities m_capabilities = CanonicalSearchCapabilities::documentText();
    bool m_literal = false;
    std::int64_t m_focusRequest = 0;
};

}  // namespace tovrin
