#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/user_tag_error.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <system_error>

namespace tovrin {

namespace {

std::string shortest(double value) {
    if (value == 0) value = 0;  // -0 reads as 0
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string fileName(const std::filesystem::path& url) { return url.filename().string(); }

}  // namespace

UserTagEditor::UserTagEditor(UserTagController& controller, QObject* parent)
    : ObservableObject(parent), m_controller(controller) {}

std::string UserTagEditor::selectionKey(const std::vector<UserTagSelection>& selection) {
    std::string key;
    for (const UserTagSelection& entry : selection) {
        if (!key.empty()) key += '\n';
        key += entry.url.string();
        if (const auto& range = entry.extent.interval())
            key += shortest(range->startSeconds()) + ":" + shortest(range->endSeconds());
        else
            key += "file";
    }
    return key;
}

std::string UserTagEditor::selectionSummaryText(const std::vector<UserTagSelection>& selection) {
    if (selection.empty()) return {};
    if (selection.size() > 1) {
        std::set<std::filesystem::path> files;
        for (const UserTagSelection& entry : selection) files.insert(entry.url);
        if (files.size() > 1) return std::to_string(files.size()) + " files";
        return fileName(selection.front().url) + ", " + std::to_string(selection.size()) + " Moments";
    }
    const UserTagSelection& only = selection.front();
    if (const auto& range = only.extent.interval())
        return fileName(only.url) + " " + MomentCitation::timestamp(range->startSeconds()) + " \u2013 " +
               MomentCitation::timestamp(range->endSeconds());
    return fileName(only.url);
}

void UserTagEditor::load(std::vector<UserTagSelection> selection) {
    const std::uint64_t generation = ++m_generation;
    // Another selection's tags never show under this one, while it reads or
    // when the read fails; reading the same selection again keeps them.
    if (selectionKey(selection) != selectionKey(m_selection.get())) m_state.set({});
    m_errorMessage.set(std::nullopt);
    m_summary.set(selectionSummaryText(selection));
    m_selection.set(selection);
    if (selection.empty()) {
        m_state.set({});
        m_isLoading.set(false);
        return;
    }
    m_isLoading.set(true);
    const QPointer<UserTagEditor> self(this);
    m_controller.resolvedStore([self, generation, selection = std::move(selection)](
                                   std::shared_ptr<UserTagStore> store, std::exception_ptr error) mutable {
        if (!self || self->m_generation != generation) return;
        if (error || !store) {
            self->m_errorMessage.set(std::string(UserTagController::kStoreUnavailableMessage));
            self->m_isLoading.set(false);
            return;
        }
        self->m_controller.launcher().launch(
            "user-tags.editor-load", [self, generation, store, selection = std::move(selection)](std::stop_token) {
                std::optional<UserTagArchive> archive;
                try {
                    std::vector<UserTagSource> observed;
                    std::set<std::filesystem::path> seen;
                    for (const UserTagSelection& entry : selection) {
                        if (!seen.insert(entry.url).second) continue;
                        try {
                            observed.push_back(
                                UserTagSource::observe(entry.url.string(), Uuid::random(), false, store->volumes()));
                        } catch (const UserTagError&) {
                            // Gone or not a regular file: it carries no tags.
                        } catch (const std::system_error&) {
                        }
                    }
                    archive = observed.empty() ? UserTagArchive{} : store->archiveForObservedSources(observed);
                } catch (...) {
                }
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, generation, archive = std::move(archive)]() mutable {
                        if (!self || self->m_generation != generation) return;
                        if (archive)
                            self->m_state.set(std::move(*archive));
                        else
                            self->m_errorMessage.set(std::string(UserTagController::kStoreUnavailableMessage));
                        self->m_isLoading.set(false);
                    },
                    Qt::QueuedConnection);
            });
    });
}

void UserTagEditor::applyControllerState(const UserTagArchive&) {
    if (m_selection.get().empty()) return;
    load(m_selection.get());
}

void UserTagEditor::adoptState(UserTagArchive state) {
    ++m_generation;
    m_state.set(std::move(state));
    m_isLoading.set(false);
}

std::vector<UserTagEditor::RangeGroup> UserTagEditor::rangeGroups() const {
    const UserTagArchive& archive = m_state.get();
    if (archive.sources.size() != 1) return {};
    const Uuid& source = archive.sources.front().id;
    std::map<Uuid, const UserTag*> tags;
    for (const UserTag& tag : archive.tags) tags.emplace(tag.id, &tag);
    std::map<Uuid, RangeGroup> groups;
    for (const UserTagAssignment& assignment : archive.assignments) {
        const auto& range = assignment.target.extent.interval();
        const auto tag = tags.find(assignment.tagID);
        if (!range || assignment.target.sourceID != source || tag == tags.end()) continue;
        auto [group, added] = groups.try_emplace(assignment.tagID, RangeGroup{*tag->second, {}});
        group->second.ranges.push_back(*range);
    }
    std::vector<RangeGroup> ordered;
    for (auto& [id, group] : groups) {
        std::sort(group.ranges.begin(), group.ranges.end());
        ordered.push_back(std::move(group));
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const RangeGroup& a, const RangeGroup& b) { return a.tag.name.key() < b.tag.name.key(); });
    return ordered;
}

std::vector<UserTag> UserTagEditor::wholeFileTags() const {
    const UserTagArchive& archive = m_state.get();
    std::set<Uuid> ids;
    for (const UserTagAssignment& assignment : archive.assignments)
        if (assignment.target.extent.isWholeFile()) ids.insert(assignment.tagID);
    std::vector<UserTag> tags;
    for (const UserTag& tag : archive.tags)
        if (ids.contains(tag.id)) tags.push_back(tag);
    std::sort(tags.begin(), tags.end(), [](const UserTag& a, const UserTag& b) { return a.name.key() < b.name.key(); });
    return tags;
}

}  // namespace tovrin

namespace tovrin {

UserTagEditor& UserTagController::inspector() {
    if (!m_inspector) m_inspector = std::make_unique<UserTagEditor>(*this);
    return *m_inspector;
}

UserTagEditor& UserTagController::sheet() {
    if (!m_sheet) m_sheet = std::make_unique<UserTagEditor>(*this);
    return *m_sheet;
}

}  // namespace tovrin
