#include "Tovrin/outputs/destination/output_destination_service.h"

#include "Tovrin/core/stored_preference.h"
#include "Tovrin/files/standardized_path.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <system_error>

namespace tovrin {

namespace {

// The call on the main thread, unless alive has been released by then. The
// application object outlives every service, and the check runs on the main
// thread, where the service is destroyed.
void postToMain(std::weak_ptr<int> alive, std::function<void()> call) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = std::move(alive), call = std::move(call)] {
            if (alive.lock()) call();
        },
        Qt::QueuedConnection);
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

OutputType outputType(MediaComposition::Output output) {
    return output == MediaComposition::Output::composed ? OutputType::mergedClip : OutputType::clip;
}

std::optional<OutputRule> ruleFor(const OutputRules& rules, OutputType type) {
    const auto it = rules.find(type);
    if (it == rules.end()) return std::nullopt;
    return it->second;
}

// The file URL a rule's folder text names: relative text is taken from the
// current directory, as a file URL made from it would be.
std::string fixedFolderPath(const std::string& folderPath) {
    if (folderPath.empty() || folderPath.front() == '/') return folderPath;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(folderPath, error);
    return error ? folderPath : absolute.string();
}

OutputDestinationFileSystem taskFileSystem(TaskLauncher& launcher) {
    return {[&launcher](const std::string& folderPath, OutputDestinationFileSystem::Completion completion) {
        launcher.launch("output-folder-check", [folderPath, completion = std::move(completion)](std::stop_token) mutable {
            const bool usable = ensureDirectoryAt(folderPath);
            // Unguarded: the caller's completion decides what a late answer means.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [completion = std::move(completion), usable] { completion(usable); },
                Qt::QueuedConnection);
        });
    }};
}

}  // namespace

std::string OutputDestinationFailure::message() const {
    if (const auto* error = std::get_if<OutputDestinationError>(&reason)) return error->message();
    if (const auto* error = std::get_if<MediaComposition::ValidationError>(&reason)) return MediaComposition::message(*error);
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(reason));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The output rule store failed.";
    }
}

bool ensureDirectoryAt(const std::string& folderPath) {
    struct stat status {};
    if (::stat(folderPath.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
    // The bytes of the path as they are: a name that is not UTF-8 stays itself.
    std::error_code ignored;
    std::filesystem::create_directories(folderPath, ignored);
    // Whatever the attempt reported, what counts is a directory there now.
    return isDirectory(folderPath);
}

OutputDestinationService::OutputDestinationService(TaskLauncher& launcher, StoreProvider storeProvider, QObject* parent)
    : OutputDestinationService(launcher, std::move(storeProvider), taskFileSystem(launcher), parent) {}

OutputDestinationService::OutputDestinationService(TaskLauncher& launcher, StoreProvider storeProvider,
                                                   OutputDestinationFileSystem fileSystem, QObject* parent)
    : QObject(parent),
      m_launcher(launcher),
      m_storeProvider(std::move(storeProvider)),
      m_fileSystem(std::move(fileSystem)) {}

OutputDestinationService::~OutputDestinationService() = default;

void OutputDestinationService::post(std::function<void()> call) const {
    postToMain(m_alive, std::move(call));
}

void OutputDestinationService::setAppRules(OutputRules rules) {
    if (rules == m_appRules) return;
    m_appRules = std::move(rules);
    emit appRulesChanged();
}

void OutputDestinationService::setRevealAfterSaving(bool reveal) {
    if (reveal == m_revealAfterSaving) return;
    m_revealAfterSaving = reveal;
    emit revealAfterSavingChanged(reveal);
}

void OutputDestinationService::loadRevealAfterSaving(const QSettings& defaults) {
    setRevealAfterSaving(storedBoolean(defaults, kRevealAfterSavingKey).value_or(false));
}

void OutputDestinationService::noteDirectoryRulesChanged() {
    ++m_directoryRulesRevision;
    emit directoryRulesChanged(m_directoryRulesRevision);
}

void OutputDestinationService::directoryRules(const std::string& folderPath, Completion<OutputRules> completion) {
    std::shared_ptr<OutputRuleStoring> store = m_storeProvider ? m_storeProvider() : nullptr;
    if (!store) {
        post([completion = std::move(completion)] { completion(OutputDestinationFailure{OutputDestinationError{}}); });
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    m_launcher.launch("output-directory-rules", [folderPath, store = std::move(store), alive,
                                                 completion = std::move(completion)](std::stop_token) mutable {
        OutputDestinationResult<OutputRules> result = OutputRules{};
        try {
            const auto rows = store->outputRules(realPath(folderPath).value_or(folderPath));
            auto& rules = std::get<OutputRules>(result);
            for (const auto& row : rows) {
                const auto type = json::enumFromRaw(row.outputType, kOutputTypeNames);
                const auto mode = json::enumFromRaw(row.mode, kOutputRuleModeNames);
                if (type && mode) rules[*type] = OutputRule{*mode, row.destinationPath};
            }
        } catch (...) {
            result = OutputDestinationFailure{std::current_exception()};
        }
        store.reset();  // not kept alive by a result waiting for the main thread
        postToMain(alive, [completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    });
}

void OutputDestinationService::compositionDestination(const MediaComposition& composition,
                                                      Completion<CompositionDestination> completion) {
    auto urls = composition.orderedSourceURLs();
    if (urls.empty()) {
        post([completion = std::move(completion)] {
            completion(OutputDestinationFailure{MediaComposition::ValidationError::empty});
        });
        return;
    }
    CompositionDestination destination;
    destination.fallbackDirectory = parentDirectoryPath(urls.front());
    destination.output = composition.output;
    if (composition.forceAsk) {
        destination.rule = {OutputRuleMode::askEveryTime, std::nullopt};
        destination.isMultipleSources = false;
        destination.sourceURLs = std::move(urls);
        destination.forceAsk = true;
        post([completion = std::move(completion), destination = std::move(destination)] { completion(destination); });
        return;
    }

    // Files, not folders: two files of one folder count two.
    const std::size_t distinct = std::set<std::string>(urls.begin(), urls.end()).size();
    const OutputType type = outputType(composition.output);
    destination.isMultipleSources = distinct > 1;
    destination.sourceURLs = std::move(urls);
    destination.forceAsk = false;
    if (distinct > 1) {
        destination.rule = ruleFor(m_appRules, type).value_or(OutputRule{});
        post([completion = std::move(completion), destination = std::move(destination)] { completion(destination); });
        return;
    }
    const std::string folder = destination.fallbackDirectory;
    directoryRules(folder, [this, type, completion = std::move(completion),
                            destination = std::move(destination)](OutputDestinationResult<OutputRules> rules) mutable {
        if (auto* failure = std::get_if<OutputDestinationFailure>(&rules)) {
            completion(std::move(*failure));
            return;
        }
        // The app-wide rules as they are now, after the wait.
        destination.rule = ruleFor(std::get<OutputRules>(rules), type)
                               .value_or(ruleFor(m_appRules, type).value_or(OutputRule{}));
        completion(std::move(destination));
    });
}

void OutputDestinationService::resolveCompositionDestination(const CompositionDestination& destination,
                                                             std::function<void(const OutputDestination&)> completion) {
    const OutputRule& rule = destination.rule;
    if (rule.mode == OutputRuleMode::askEveryTime) {
        post([completion = std::move(completion)] { completion(OutputDestination::ask()); });
        return;
    }
    if (rule.mode == OutputRuleMode::fixedFolder && rule.folderPath) {
        const std::string folder = fixedFolderPath(*rule.folderPath);
        std::weak_ptr<int> alive = m_alive;
        m_fileSystem.ensureDirectory(folder, [alive, folder, fallback = destination.fallbackDirectory,
                                              completion = std::move(completion)](bool usable) {
            if (!alive.lock()) return;
            completion(usable ? OutputDestination::folder(folder)
                              : OutputDestination::folder(fallback, std::string(kFolderUnavailableNote)));
        });
        return;
    }
    auto where = destination.isMultipleSources
                     ? OutputDestination::folder(destination.fallbackDirectory, std::string(kMultipleSourcesNote))
                     : OutputDestination::folder(destination.fallbackDirectory);
    post([completion = std::move(completion), where = std::move(where)] { completion(where); });
}

void OutputDestinationService::resolveDestination(OutputType type, const std::string& sourcePath,
                                                  Completion<OutputDestination> completion) {
    const std::string sourceFolder = parentDirectoryPath(standardizedPath(sourcePath));
    directoryRules(sourceFolder, [this, type, sourceFolder,
                                  completion = std::move(completion)](OutputDestinationResult<OutputRules> rules) mutable {
        if (auto* failure = std::get_if<OutputDestinationFailure>(&rules)) {
            completion(std::move(*failure));
            return;
        }
        const OutputRule rule =
            ruleFor(std::get<OutputRules>(rules), type).value_or(ruleFor(m_appRules, type).value_or(OutputRule{}));
        if (rule.mode == OutputRuleMode::askEveryTime) {
            completion(OutputDestination::ask());
            return;
        }
        if (rule.mode != OutputRuleMode::fixedFolder || !rule.folderPath) {
            completion(OutputDestination::folder(sourceFolder));
            return;
        }
        const std::string folder = fixedFolderPath(*rule.folderPath);
        std::weak_ptr<int> alive = m_alive;
        m_fileSystem.ensureDirectory(folder, [alive, folder, sourceFolder, completion = std::move(completion)](bool usable) {
            if (!alive.lock()) return;
            completion(usable ? OutputDestination::folder(folder)
                              : OutputDestination::folder(sourceFolder, std::string(kFolderUnavailableNote)));
        });
    });
}

}  // namespace tovrin
