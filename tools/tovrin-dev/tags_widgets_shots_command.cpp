// The `ui shot` views of the shared tag widgets: "tags.chip.identity" (chips
// at full strength, with and without a detail), "tags.chip.quiet-remove" (a
// dim chip with its remove button beside one without), "tags.moment-chips"
// (a Moment's matched and other tags wrapping in a narrow row) and
// "tags.moment-menu" (a tagged Moment's menu with every item, drawn as a
// widget, the playhead at the Moment's end).
#include "Tovrin/design/design.h"
#include "Tovrin/tags/tags_ui/moment_tag_chips.h"
#include "Tovrin/tags/tags_ui/tagged_moment_menu.h"
#include "Tovrin/tags/tags_ui/user_tag_chip.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace tovrin::dev {
namespace tags_widgets_shots {

// Each gallery entry builds one widget from fixed sample data, with callbacks that do nothing, so
// the picture does not depend on a tag database. The chip views share this helper: it returns a
// padded host and hands its layout back through the reference parameter, and the factory then adds
// chips and a stretch. The host owns the layout and the chips, so returning the host passes on the
// whole tree. The menu view needs no host and returns the menu itself.
std::unique_ptr<QWidget> surface(QBoxLayout*& layout, bool vertical = true) {
    auto host = std::make_unique<QWidget>();
    tovrinBackground(host.get(), TovrinColorRole::content);
    // The casts give both branches one type: QVBoxLayout* and QHBoxLayout* do not convert to each
    // other, so the conditional would not compile without them. Passing the host installs the
    // layout on it, which also makes the host its owner.
    layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(host.get()))
                      : static_cast<QBoxLayout*>(new QHBoxLayout(host.get()));
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    return host;
}

const ViewGalleryEntry kChipIdentity("tags.chip.identity", "Tag chips at full strength: a name alone, with a detail",
                                     QSize(300, 90), [](ViewFixture&) {
                                         // Filled in by surface and owned by the host, so it may
                                         // be used only while the host lives and must not be
                                         // deleted here.
                                         QBoxLayout* row = nullptr;
                                         auto host = surface(row, false);
                                         // addWidget makes the chip a child of the host, which
                                         // deletes it later; the plain new needs no matching
                                         // delete.
                                         row->addWidget(new UserTagChip("Harbour", std::nullopt,
                                                                        UserTagChip::Emphasis::identity, std::nullopt, {}));
                                         row->addWidget(new UserTagChip("Interview", QStringLiteral("Entire file"),
                                                                        UserTagChip::Emphasis::identity, std::nullopt, {}));
                                         // The stretch absorbs the width the chips leave over, so
                                         // they stay together at the leading edge.
                                         row->addStretch(1);
                                         return host;
                                     });

const ViewGalleryEntry kChipQuietRemove("tags.chip.quiet-remove",
                                        "A dim chip with its remove button beside the same chip without one",
                                        QSize(300, 90), [](ViewFixture&) {
                                            QBoxLayout* row = nullptr;
                                            auto host = surface(row, false);
                                            // The remove label and the callback go together: this
                                            // chip gets both, and the chip after it gets nullopt
                                            // and an empty function. The callback may be empty
                                            // inside, as nothing is clicked in a picture.
                                            row->addWidget(new UserTagChip("Night", QStringLiteral("2 of 3"),
                                                                           UserTagChip::Emphasis::quiet,
                                                                           QStringLiteral("Remove Night from selection"),
                                                                           [] {}));
                                            // Name, detail and emphasis repeat the first chip, so
                                            // a difference between the two comes from the remove
                                            // button alone. Change them in both places.
                                            row->addWidget(new UserTagChip("Night", QStringLiteral("2 of 3"),
                                                                           UserTagChip::Emphasis::quiet, std::nullopt, {}));
                                            row->addStretch(1);
                                            return host;
                                        });

const ViewGalleryEntry kMomentChips("tags.moment-chips",
                                    "A Moment's tags: two that matched (one on the whole file), two others, wrapping",
                                    QSize(260, 110), [](ViewFixture&) {
                                        QBoxLayout* column = nullptr;
                                        auto host = surface(column);
                                        // wholeFileTags repeats a name from tags instead of adding
                                        // a fifth: "Harbour" is a match that applies to the whole
                                        // file, "Chorus" one that does not.
                                        UserTagMatchPresentation presentation;
                                        presentation.tags = {"Chorus", "Harbour"};
                                        presentation.otherTags = {"Night", "Lighthouse keeper"};
                                        presentation.wholeFileTags = {"Harbour"};
                                        // The view is 260 wide and the margins take 12 on each
                                        // side, which leaves 236 pixels for four chips. That
                                        // narrowness is what brings out the wrapping, so a wider
                                        // view or shorter names could lose it.
                                        column->addWidget(new MomentTagChips(presentation));
                                        column->addStretch(1);
                                        return host;
                                    });

const ViewGalleryEntry kMomentMenu("tags.moment-menu",
                                   "A tagged Moment's menu with every item, the playhead at the Moment's end",
                                   QSize(340, 420), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                       // The numbers have to agree with each other: the playhead
                                       // of 20 is the end of the range 10 to 20, and both that
                                       // range and the combined one, 10 to 42.5, lie within the
                                       // duration of 60. Moving the range without the playhead
                                       // would show a different case from the one described.
                                       TaggedMomentMenuContent content;
                                       content.primaryRange = MomentInterval(10, 20);
                                       content.outputRangeCount = 3;
                                       content.tags = {{"A1", "Chorus"}, {"B2", "Harbour"}};
                                       // The offer names "Chorus", which is also one of the two
                                       // tags above, so the menu describes one consistent Moment.
                                       content.selectAll = TaggedMomentMenuContent::SelectAllOffer{"Chorus", [] {}};
                                       content.combine = TaggedMomentMenuContent::CombineOffer{MomentInterval(10, 42.5),
                                                                                               [] {}};
                                       content.playhead = 20;
                                       content.mediaDuration = 60;
                                       content.removeCount = 3;
                                       const auto nothing = [] {};
                                       // The assignments run from right to left, and each function
                                       // object ends up with its own copy of the empty lambda.
                                       content.onPlay = content.onExport = content.onMerge = nothing;
                                       // This callback takes a tag's text, so the lambda without
                                       // parameters cannot be assigned to it.
                                       content.onShowMoments = [](const std::string&) {};
                                       content.onEdit = content.onTrimStart = content.onTrimEnd = nothing;
                                       content.onSplit = content.onRemove = nothing;
                                       // The menu is created without a parent, so this pointer is
                                       // its only owner until it is returned.
                                       std::unique_ptr<QWidget> menu(makeTaggedMomentMenu(content, nullptr));
                                       // A QMenu is a popup window by default. Plain widget flags
                                       // let it be laid out and drawn like the other views instead
                                       // of opening as a popup.
                                       menu->setWindowFlags(Qt::Widget);
                                       return menu;
                                   });

}  // namespace tags_widgets_shots
}  // namespace tovrin::dev
