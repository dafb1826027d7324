// The range editor's Save over typed fields: the range it hands on (an end
// less than a millisecond past the media's end saved as the end) or the
// message it shows instead, with and without a known duration.
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tovrin {
namespace {

template <typename T>
T* find(QWidget* root, const char* id) {
    return root->findChild<T*>(QString::fromLatin1(id));
}

TEST(MomentRangeEditorPopoverTest, SaveHandsOnTheCheckedRangeOrSaysWhy) {
    const std::string unreadable = "Enter times like 01:05 or 1:02:03.5.";
    struct Case {
        const char* start;
        const char* end;
        std::optional<double> duration;
        std::optional<MomentInterval> saved;
        std::string message;  // empty when the range is saved
    };
    const Case cases[] = {
        {"00:02", "00:04.5", 60.0, MomentInterval(2, 4.5), ""},
        {"00:02", "01:00.0005", 60.0, MomentInterval(2, 60), ""},
        {"00:02", "01:00.001", 60.0, std::nullopt, "Choose a start at or before the end, up to 01:00."},
        {"00:02", "01:00:00.001", 3600.0, std::nullopt, "Choose a start at or before the end, up to 01:00:00."},
        {"00:07", "00:07", 60.0, MomentInterval(7, 7), ""},  // a Moment without length
        {"00:02", "01:05.25", 65.25, MomentInterval(2, 65.25), ""},
        {"00:02", "01:05.5", 65.25, std::nullopt, "Choose a start at or before the end, up to 01:05.25."},
        {"00:08", "00:07", 60.0, std::nullopt, "Choose a start at or before the end, up to 01:00."},
        {"00:08", "00:07", std::nullopt, std::nullopt, "Choose a start at or before the end."},
        {"00:02", "10:00:00", std::nullopt, MomentInterval(2, 36000), ""},
        {"soon", "00:07", 60.0, std::nullopt, unreadable},
        {"00:02", "1:2:3:4", std::nullopt, std::nullopt, unreadable},
        {"00:02", "00:07\n", 60.0, std::nullopt, unreadable},
    };
    QWidget anchor;
    for (const Case& c : cases) {
        const std::string where = std::string(c.start) + " / " + c.end;
        MomentRangeEditorPopover editor(&anchor);
        editor.setWindowFlags(Qt::Widget);
        editor.setRequest("Edit Moment", c.duration, MomentInterval(1, 2));
        std::optional<MomentInterval> saved;
        editor.onSave = [&](const MomentInterval& range, MomentRangeEditorPopover::Answer answer) {
            saved = range;
            answer(true);
        };
        find<QLineEdit>(&editor, kMomentRangeEditorStartID)->setText(QString::fromUtf8(c.start));
        find<QLineEdit>(&editor, kMomentRangeEditorEndID)->setText(QString::fromUtf8(c.end));
        editor.save();
        EXPECT_EQ(saved, c.saved) << where;
        EXPECT_EQ(editor.messageText().toStdString(), c.message) << where;
        EXPECT_EQ(editor.validationError().value_or(""), c.message) << where;
    }
}

}  // namespace
}  // namespace tovrin
