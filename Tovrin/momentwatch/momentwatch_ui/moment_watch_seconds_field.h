#pragma once
// The text field of one Moment boundary: the bound seconds in the widget's
// locale, parsed on every edit, a valid changed number written back, and the
// text's validity told after every edit. Invalid text stays as typed; the
// bound value keeps its last valid number.
//
//   auto* field = new MomentWatchSecondsField(QStringLiteral("Merge gap"));
//   connect(field, &MomentWatchSecondsField::valueEdited, model, [&](double s) { writeGap(s); });
//   connect(field, &MomentWatchSecondsField::validityChanged, sheet, [&](bool ok) { report(ok); });
//   field->setValue(draft.mergeGapSeconds);   // on every change of the bound value
//
// The field fills itself when first shown (reported like an edit); before
// that nothing is reported. A change of the bound value, from the field or
// from anywhere else, replaces the text and reports valid; a locale change
// re-formats it. Main thread only.

#include <QLineEdit>

#include <optional>

namespace tovrin {

class MomentWatchSecondsField final : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kWidth = 64;

    explicit MomentWatchSecondsField(const QString& title, QWidget* parent = nullptr);

    // The bound value changed (equal values are ignored).
    void setValue(double seconds);
    std::optional<double> value() const { return m_value; }
    // The text becomes the bound value's again and is reported valid (a
    // field taken out of the sheet leaves no invalid entry behind).
    void resetToValue();
    // Whether the text shown now is a valid entry.
    bool isEntryValid() const { return m_valid; }

signals:
    // A valid entry that differs from the bound value: write it.
    void valueEdited(double seconds);
    void validityChanged(bool valid);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void replaceText();
    void inputChanged();
    void report(bool valid);

    std::optional<double> m_value;
    bool m_appeared = false;
    bool m_replacing = false;
    bool m_valid = true;
};

}  // namespace tovrin
