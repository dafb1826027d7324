#pragma once
// The one-line field a query of the search language is typed in, for the
// find bars: a prompt, the capabilities the query is written for (a field
// they lack is underlined), a literal flag (the text is plain text: no
// styling), bordered or not, focus taken for each new focus request of at
// least 1 (the field records what it honoured), and Return (Shift+Return)
// and Escape handed to the owner's submit and cancel actions when it gives
// them (else the line edit's own behaviour, which neither steps nor closes).
//
//   auto* field = new NativeQueryTextField;
//   field->setPrompt(tr("Find in document"));
//   field->setCapabilities(CanonicalSearchCapabilities::documentText());
//   connect(field, &QLineEdit::textEdited, ...);    // the owner's model takes the text
//   field->setFocusRequest(find.focusRequest());    // a new number: the field takes focus
//
// Main thread only.

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/searchresults/model/query_field_model.h"

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <optional>

namespace tovrin {

class NativeQueryTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit NativeQueryTextField(QWidget* parent = nullptr);

    void setPrompt(const QString& prompt);
    QString prompt() const { return placeholderText(); }

    const CanonicalSearchCapabilities& capabilities() const { return m_capabilities; }
    void setCapabilities(CanonicalSearchCapabilities capabilities);

    bool isLiteral() const { return m_literal; }
    void setLiteral(bool literal);

    // Borderless: no frame and no background, for a field on a bar of its own.
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);

    // Focus for each request of at least 1 other than the last honoured one:
    // at once in a shown window, else once the field is shown.
    void setFocusRequest(std::int64_t request);
    std::int64_t focusRequest() const { return m_focusRequest; }
    std::int64_t appliedFocusRequest() const { return m_recorded.applied(); }

    const QuerySyntaxPresentation& presentation() const { return m_presentation; }

    // Given: Return (with or without Shift) runs it instead of the line edit's own handling.
    std::function<void(bool shift)> onSubmit;
    // Given: Escape runs it.
    std::function<void()> onCancel;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshPresentation();
    void applyFocusRequest();
    const AppKitDesignSnapshot& snapshot();

    CanonicalSearchCapabilities m_capabilities = CanonicalSearchCapabilities::documentText();
    bool m_literal = false;
    bool m_bordered = true;
    std::int64_t m_focusRequest = 0;
    RecordedFocusRequest m_recorded;
    QuerySyntaxPresentation m_presentation;
    std::optional<AppKitDesignSnapshot> m_snapshot;
};

}  // namespace tovrin
