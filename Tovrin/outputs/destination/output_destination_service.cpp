/*
 * Picks the folder a saved output goes to, or decides that the user is asked. Rules come from two
 * places: per-folder rows in a store, read and written on the launcher's threads, and app-wide
 * rules held in memory and mirrored to the settings. A folder's own rule wins over the app-wide
 * one, which wins over a default OutputRule. compositionDestination finds the rule and
 * resolveCompositionDestination then turns it into a folder; resolveDestination does both for one
 * source path. Answers come back as queued calls on the main thread, and those for a service that
 * has been destroyed are dropped.
 */
#include "Tovrin/outputs/destination/output_destination_service.h"

#include "Tovrin/core/stored_preference.h"
#include "Tovrin/files/standardized_path.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSettings>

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
    // Queued even when the caller is already on the main thread, so a completion runs in a later
    // event-loop turn and not before the method that was given it has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = std::move(alive), call = std::move(call)] {
            // A test, not a hold: the temporary pointer is gone before call() runs. That is enough
            // because destruction happens on this same thread and cannot fall between the two.
            if (alive.lock()) call();
        },
        Qt::QueuedConnection);
}

// stat follows symbolic links, so a link to a directory counts as one; a missing or unreadable
// path counts as none.
bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

OutputType outputType(MediaComposition::Output output) {
    return output == MediaComposition::Output::composed ? OutputType::mergedClip : OutputType::clip;
}

// An empty optional, not a default rule, marks a missing entry, so callers can chain value_or from
// the folder's rules to the app-wide ones and then to OutputRule{}.
std::optional<OutputRule> ruleFor(const OutputRules& rules, OutputType type) {
    const auto it = rules.find(type);
    if (it == rules.end()) return std::nullopt;
    return it->second;
}

// The file URL a rule's folder text names: relative text is taken from the
// current directory, as a file URL made from it would be.
std::string fixedFolderPath(const std::string& folderPath) {
    // Empty text stays empty instead of becoming the current directory. With /work as current
    // directory, "Clips" becomes "/work/Clips", while "/media/Clips" is returned as it is.
    if (folderPath.empty() || folderPath.front() == '/') return folderPath;
    // The error_code form reports a failure without throwing; the text is then used unchanged.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(folderPath, error);
    return error ? folderPath : absolute.string();
}

// The returned function keeps a reference to the launcher, which must therefore outlive it.
OutputDestinationFileSystem taskFileSystem(TaskLauncher& launcher) {
    return {[&launcher](const std::string& folderPath, OutputDestinationFileSystem::Completion completion) {
        // Looking up or creating a folder can block on a slow disk, so it is done on the
        // launcher's threads and just the yes or no travels to the main thread.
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
    // An exception_ptr gives access to its exception only by rethrowing it. The pointer must not
    // be null; the ones made in this code come from std::current_exception() inside a catch block.
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(reason));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Reached for thrown values that do not derive from std::exception and so carry no text.
        return "The output rule store failed.";
    }
}

bool ensureDirectoryAt(const std::string& folderPath) {
    struct stat status {};
    // Something that already exists settles the answer: a directory or a link to one is usable,
    // while a plain file of that name gives false and nothing is created.
    if (::stat(folderPath.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
    // The bytes of the path as they are: a name that is not UTF-8 stays itself.
    std::error_code ignored;
    std::filesystem::create_directories(folderPath, ignored);
    // Whatever the attempt reported, what counts is a directory there now.
    return isDirectory(folderPath);
}

// Loading, saving and the UI test defaults all build their keys here; a changed spelling would
// leave stored preferences unread.
std::string OutputDestinationService::preferenceKey(OutputType type, PreferenceField field) {
    return std::string("preferences.output.") + std::string(rawValue(type)) +
           (field == PreferenceField::mode ? ".mode" : ".path");
}

// Reads, writes and clears share this key, so they meet on the same rows. When realPath has no
// answer, the text itself is the key. Callers run it inside launched work because resolving a path
// touches the file system.
std::string OutputDestinationService::directoryRuleKey(const std::string& folderPath) {
    return realPath(folderPath).value_or(folderPath);
}

// Must run before a service is constructed on the same settings, since the app-wide rules are read
// from them just once, in the constructor.
void OutputDestinationService::applyUITestDefaults(QSettings& defaults, const std::filesystem::path& folder) {
    for (const OutputType type : kAllOutputTypes) {
        defaults.setValue(QString::fromStdString(preferenceKey(type, PreferenceField::mode)),
                          QString::fromUtf8(rawValue(OutputRuleMode::fixedFolder).data()));
        defaults.setValue(QString::fromStdString(preferenceKey(type, PreferenceField::path)),
                          QString::fromStdString(folder.string()));
    }
    defaults.setValue(QString::fromUtf8(kRevealAfterSavingKey), false);
    defaults.sync();
}

// Without settings the service starts with no stored rules, and writeDefault turns every
// preference write into a no-op.
OutputDestinationService::OutputDestinationService(TaskLauncher& launcher, StoreProvider storeProvider, QObject* parent)
    : OutputDestinationService(launcher, nullptr, std::move(storeProvider), taskFileSystem(launcher), parent) {}

OutputDestinationService::OutputDestinationService(TaskLauncher& launcher, StoreProvider storeProvider,
                                                   OutputDestinationFileSystem fileSystem, QObject* parent)
    : OutputDestinationService(launcher, nullptr, std::move(storeProvider), std::move(fileSystem), parent) {}

OutputDestinationService::OutputDestinationService(TaskLauncher& launcher, std::shared_ptr<QSettings> defaults,
                                                   StoreProvider storeProvider, QObject* parent)
    : OutputDestinationService(launcher, std::move(defaults), std::move(storeProvider), taskFileSystem(launcher),
                               parent) {}

OutputDestinationService::OutputDestinationService(TaskLauncher& launcher, std::shared_ptr<QSettings> defaults,
                                                   StoreProvider storeProvider, OutputDestinationFileSystem fileSystem,
                                                   QObject* parent)
    : QObject(parent),
      m_launcher(launcher),
      m_defaults(std::move(defaults)),
      m_storeProvider(std::move(storeProvider)),
      m_fileSystem(std::move(fileSystem)) {
    // Runs last, when the members it uses are set. Nothing can be connected to the object yet, so
    // signals sent while loading go unheard and owners have to read the initial values themselves.
    if (m_defaults) loadDefaults();
}

void OutputDestinationService::loadDefaults() {
    // A stored value is assigned back (a bogus one is stored as false); an
    // absent one stays absent, so a fresh state writes no preference.
    if (m_defaults->contains(QString::fromUtf8(kRevealAfterSavingKey)))
        setRevealAfterSaving(storedBoolean(*m_defaults, kRevealAfterSavingKey).value_or(false));
    OutputRules rules;
    for (const OutputType type : kAllOutputTypes) {
        const QVariant mode = m_defaults->value(QString::fromStdString(preferenceKey(type, PreferenceField::mode)));
        // A type without a usable mode gets no rule at all, even if a path is stored for it; it
        // then falls through to the default rule.
        if (!mode.isValid() || mode.typeId() != QMetaType::QString) continue;
        const auto parsed = outputRuleModeFromRaw(mode.toString().toStdString());
        if (!parsed) continue;
        const QVariant path = m_defaults->value(QString::fromStdString(preferenceKey(type, PreferenceField::path)));
        // An absent path stays an empty optional. A fixedFolder rule without a path is later
        // treated as saving next to the source.
        rules[type] = OutputRule{*parsed, path.isValid() ? std::optional<std::string>(path.toString().toStdString())
                                                         : std::nullopt};
    }
    // Goes through setAppRules and not setAppRule, which would write each loaded value straight
    // back to the settings.
    setAppRules(std::move(rules));
}

// An empty value removes the key, so that a later load finds it absent and not blank.
void OutputDestinationService::writeDefault(const std::string& key, const std::optional<QVariant>& value) {
    if (!m_defaults) return;
    if (value)
        m_defaults->setValue(QString::fromStdString(key), *value);
    else
        m_defaults->remove(QString::fromStdString(key));
    m_defaults->sync();
}

OutputDestinationService::~OutputDestinationService() = default;

void OutputDestinationService::post(std::function<void()> call) const {
    postToMain(m_alive, std::move(call));
}

void OutputDestinationService::setAppRules(OutputRules rules) {
    // Equal rules are dropped here, so appRulesChanged means a real difference.
    if (rules == m_appRules) return;
    m_appRules = std::move(rules);
    emit appRulesChanged();
}

// The settings are written and the revision grows even when the rule equals the one held; only
// appRulesChanged depends on a difference. Listeners of directoryRulesChanged hear of app-wide
// changes too, which matter to any folder without a rule of its own.
void OutputDestinationService::setAppRule(OutputRuleMode mode, std::optional<std::string> folderPath, OutputType type) {
    writeDefault(preferenceKey(type, PreferenceField::mode), QVariant(QString::fromUtf8(rawValue(mode).data())));
    writeDefault(preferenceKey(type, PreferenceField::path),
                 folderPath ? std::optional<QVariant>(QString::fromStdString(*folderPath)) : std::nullopt);
    // Edits a copy so that setAppRules can still compare the new rules with the old ones.
    OutputRules rules = m_appRules;
    rules[type] = OutputRule{mode, std::move(folderPath)};
    setAppRules(std::move(rules));
    noteDirectoryRulesChanged();
}

void OutputDestinationService::setRevealAfterSaving(bool reveal) {
    // Written before the equality test: choosing the value already held still records it as an
    // explicit preference, though no signal follows.
    writeDefault(kRevealAfterSavingKey, QVariant(reveal));
    if (reveal == m_revealAfterSaving) return;
    m_revealAfterSaving = reveal;
    emit revealAfterSavingChanged(reveal);
}

void OutputDestinationService::loadRevealAfterSaving(const QSettings& defaults) {
    // Unlike loadDefaults, an absent value is not skipped: it becomes false and, if the service
    // has settings, is written there.
    setRevealAfterSaving(storedBoolean(defaults, kRevealAfterSavingKey).value_or(false));
}

void OutputDestinationService::noteDirectoryRulesChanged() {
    ++m_directoryRulesRevision;
    emit directoryRulesChanged(m_directoryRulesRevision);
}

void OutputDestinationService::directoryRules(const std::string& folderPath, Completion<OutputRules> completion) {
    // The store is fetched on the calling thread and handed to the task as a shared pointer, which
    // keeps it alive for the read even if the service goes away meanwhile.
    std::shared_ptr<OutputRuleStoring> store = m_storeProvider ? m_storeProvider() : nullptr;
    if (!store) {
        post([completion = std::move(completion)] { completion(OutputDestinationFailure{OutputDestinationError{}}); });
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    // The task captures no `this`, so it can finish after the service is destroyed; the completion
    // is then dropped without being called.
    m_launcher.launch("output-directory-rules", [folderPath, store = std::move(store), alive,
                                                 completion = std::move(completion)](std::stop_token) mutable {
        OutputDestinationResult<OutputRules> result = OutputRules{};
        try {
            const auto rows = store->outputRules(directoryRuleKey(folderPath));
            auto& rules = std::get<OutputRules>(result);
            for (const auto& row : rows) {
                const auto type = json::enumFromRaw(row.outputType, kOutputTypeNames);
                const auto mode = json::enumFromRaw(row.mode, kOutputRuleModeNames);
                // Rows whose type or mode name is unknown are skipped, and the remaining rows
                // still count.
                if (type && mode) rules[*type] = OutputRule{*mode, row.destinationPath};
            }
        } catch (...) {
            // Replaces any rules gathered so far: the caller gets either the full read or a
            // failure, not a part of it.
            result = OutputDestinationFailure{std::current_exception()};
        }
        store.reset();  // not kept alive by a result waiting for the main thread
        postToMain(alive, [completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    });
}

// Shared path for every change to the stored rules. `write` runs on a launcher thread, so it must
// work from its own captured copies and not touch the service; `done` runs on the main thread with
// a failure, or with nothing on success.
void OutputDestinationService::changeDirectoryRules(std::string name, std::function<void(OutputRuleStoring&)> write,
                                                    Done done) {
    std::shared_ptr<OutputRuleStoring> store = m_storeProvider ? m_storeProvider() : nullptr;
    if (!store) {
        post([done = std::move(done)] { done(OutputDestinationFailure{OutputDestinationError{}}); });
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    m_launcher.launch(std::move(name), [this, store = std::move(store), alive, write = std::move(write),
                                        done = std::move(done)](std::stop_token) mutable {
        std::exception_ptr failure;
        try {
            write(*store);
        } catch (...) {
            failure = std::current_exception();
        }
        store.reset();
        // this is used only on the main thread, after alive was checked there.
        postToMain(alive, [this, failure, done = std::move(done)] {
            if (failure) {
                // A failed write leaves the revision alone, so listeners are not told to reload.
                done(OutputDestinationFailure{failure});
                return;
            }
            // Announced before done, so the caller's completion already sees the new revision. If
            // the service is gone by now, the stored change stands but neither call is made.
            noteDirectoryRulesChanged();
            done(std::nullopt);
        });
    });
}

void OutputDestinationService::setDirectoryRule(std::optional<OutputRule> rule, OutputType type,
                                                const std::string& folderPath, Done done) {
    changeDirectoryRules(
        "output-directory-rule-change",
        [folderPath, type = std::string(rawValue(type)), rule = std::move(rule)](OutputRuleStoring& store) {
            const std::string key = directoryRuleKey(folderPath);
            // No rule means deleting the row, after which the folder follows the app-wide rule
            // again; that differs from storing a rule with a default mode.
            if (rule)
                store.saveOutputRule(key, type, std::string(rawValue(rule->mode)), rule->folderPath);
            else
                store.deleteOutputRule(key, type);
        },
        std::move(done));
}

void OutputDestinationService::clearDirectoryRules(const std::string& folderPath, Done done) {
    changeDirectoryRules(
        "output-directory-rules-clear",
        [folderPath](OutputRuleStoring& store) { store.deleteOutputRules(directoryRuleKey(folderPath)); },
        std::move(done));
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
    // The first source in order decides the fallback folder, also when the sources lie in
    // different folders.
    destination.fallbackDirectory = parentDirectoryPath(urls.front());
    destination.output = composition.output;
    // Asking overrides every rule, so the store is not read, and isMultipleSources stays false
    // however many sources there are.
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
    // Paths are compared as text. /a/1.mov with /a/2.mov gives 2, so the app-wide rule applies
    // although both share a folder; /a/1.mov used twice gives 1, so the rules of /a are looked up.
    if (distinct > 1) {
        destination.rule = ruleFor(m_appRules, type).value_or(OutputRule{});
        post([completion = std::move(completion), destination = std::move(destination)] { completion(destination); });
        return;
    }
    const std::string folder = destination.fallbackDirectory;
    // Capturing `this` relies on directoryRules delivering its completion through the alive check
    // on the main thread.
    directoryRules(folder, [this, type, completion = std::move(completion),
                            destination = std::move(destination)](OutputDestinationResult<OutputRules> rules) mutable {
        if (auto* failure = std::get_if<OutputDestinationFailure>(&rules)) {
            // A store failure is passed on instead of falling back to the app-wide rule, which
            // might send the output somewhere the folder's own rule forbids.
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
        // What the answer needs is copied into the completion, so `destination` need not outlive
        // this call.
        m_fileSystem.ensureDirectory(folder, [alive, folder, fallback = destination.fallbackDirectory,
                                              completion = std::move(completion)](bool usable) {
            // The default folder check posts its answer without looking at the service, so the
            // test for a destroyed service has to be made here.
            if (!alive.lock()) return;
            completion(usable ? OutputDestination::folder(folder)
                              : OutputDestination::folder(fallback, std::string(kFolderUnavailableNote)));
        });
        return;
    }
    // Also reached by a fixedFolder rule that has no path. The note is added just for several
    // sources, where the first one's folder was chosen for all.
    auto where = destination.isMultipleSources
                     ? OutputDestination::folder(destination.fallbackDirectory, std::string(kMultipleSourcesNote))
                     : OutputDestination::folder(destination.fallbackDirectory);
    post([completion = std::move(completion), where = std::move(where)] { completion(where); });
}

void OutputDestinationService::resolveDestination(OutputType type, const std::string& sourcePath,
                                                  Completion<OutputDestination> completion) {
    const std::string sourceFolder = parentDirectoryPath(standardizedPath(sourcePath));
    // Up to two waits follow one another: the store read, then the folder check. The completion
    // runs after the last one that is needed.
    directoryRules(sourceFolder, [this, type, sourceFolder,
                                  completion = std::move(completion)](OutputDestinationResult<OutputRules> rules) mutable {
        if (auto* failure = std::get_if<OutputDestinationFailure>(&rules)) {
            completion(std::move(*failure));
            return;
        }
        // If the folder's rule says ask and the app-wide rule names a fixed folder, the result is
        // ask; the app-wide rule counts when the folder has no entry for this type.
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
            // An unusable fixed folder is not an error: the output goes beside its source, with a
            // note saying why.
            completion(usable ? OutputDestination::folder(folder)
                              : OutputDestination::folder(sourceFolder, std::string(kFolderUnavailableNote)));
        });
    });
}

}  // namespace tovrin
