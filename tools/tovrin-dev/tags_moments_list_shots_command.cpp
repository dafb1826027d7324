// The `ui shot` view of the tag editor's Moments list: "tags.editor.moments-list"
// (the inspector's section over a real temporary tag database, both groups
// expanded, two Moments chosen, one of them at the playhead).
#include "core_application.h"

#include "Tovrin/design/design.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "Tovrin/tags/tags_ui/tagged_moments_section.h"
#include "Tovrin/uikit/view_gallery.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <fstream>
#include <stdexcept>

namespace tovrin::dev {
namespace tags_moments_list_shots {

// Member order matters, as members are destroyed in reverse: the controller goes first, then the
// store and the launcher it was given, and the temporary folder with the database file last.
struct MomentsListFixture {
    QTemporaryDir dir;
    TaskLauncher launcher{2};
    std::shared_ptr<UserTagStore> store;
    std::unique_ptr<UserTagController> tags;
    std::string media;

    MomentsListFixture() {
        media = dir.filePath(QStringLiteral("Harbour walk.mov")).toStdString();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before it is observed below.
        std::ofstream(media, std::ios::binary) << "not decoded: the duration is given";
        store = UserTagStore::open(dir.filePath(QStringLiteral("user-tags.sqlite")).toStdString());
        const UserTagSource observed = UserTagSource::observe(media, Uuid::random(), true, store->volumes());
        const auto moment = [&](double start, double end) {
            return UserTagTarget{observed.id, UserTagExtent::range(MomentInterval(start, end))};
        };
        // Passes the observed source along with its first targets; the Interview call refers to
        // the same id and passes none, so it has to come second. The Moment from 45 to 45 is a
        // single instant with no length.
        store->assignTags({"Harbour"}, {moment(12, 20.5), moment(45, 45), moment(70, 82)}, {observed});
        store->assignTags({"Interview"}, {moment(30, 45.5)}, {});
        tags = std::make_unique<UserTagController>(launcher, store);
        tags->onOpenRange = [](const std::filesystem::path&, const MomentInterval&) {};
        tags->onRangeAction = [](const TaggedRangeAction&, const std::filesystem::path&,
                                 const std::vector<MomentInterval>&, std::optional<double>) {};
        UserTagEditor& editor = tags->inspector();
        editor.setDurationLoader([](const std::filesystem::path&) { return std::optional<double>(120); });
        editor.select({{media, UserTagExtent::wholeFile()}});
        // Two groups are expected, Harbour and Interview. Running out of time throws, so no
        // half-loaded list is drawn.
        if (!awaitCondition([&] { return !editor.isLoading() && editor.rangeGroups().size() == 2; }))
            throw std::runtime_error("the Moments did not load within the bound");
    }
};

const ViewGalleryEntry kMomentsList(
    "tags.editor.moments-list",
    "The inspector's tagged Moments: two groups expanded, two Moments chosen, one at the playhead", QSize(340, 260),
    [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        auto& f = fixture.make<MomentsListFixture>();
        auto host = std::make_unique<QWidget>();
        tovrinBackground(host.get(), TovrinColorRole::content);
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(12, 12, 12, 12);
        auto* section = new TaggedMomentsSection(f.tags->inspector(), true, host.get());
        column->addWidget(section);
        column->addStretch(1);
        TaggedMomentChoice& choice = section->choice();
        // One toggle per group opens it; a second would close it again.
        for (const auto& group : f.tags->inspector().rangeGroups()) choice.toggleExpansion(group.tag.id);
        const auto& harbour = f.tags->inspector().rangeGroups().front();
        // The times must match a Moment assigned in the fixture. The Control modifier lets the
        // second choice join the first instead of replacing it.
        choice.chooseRange(harbour.tag.id, Qt::ControlModifier, 12, 20.5);
        choice.chooseRange(harbour.tag.id, Qt::ControlModifier, 45, 45);
        section->setPlayhead(46);
        // The playhead at 46 lies inside none of the four Moments, not even 30 to 45.5, so the
        // active one is named here explicitly.
        section->setActiveRanges({MomentInterval(45, 45)});
        const QString open = QString::fromStdString(InteractionID::Tags::rangeOpen(true));
        if (!awaitCondition([&] {
                int rows = 0;
                for (const QPushButton* button : section->findChildren<QPushButton*>())
                    rows += button->objectName() == open;
                // Three Harbour Moments and one Interview Moment give four open buttons, which are
                // found by object name. The count is reached only with both groups expanded.
                return rows == 4;
            }))
            throw std::runtime_error("the Moments list did not show its rows within the bound");
        return host;
    });

}  // namespace tags_moments_list_shots
}  // namespace tovrin::dev
