// tovrin-dev commands of the Moment Watch builder's values:
//
//   watch builder status --text T
//       -> {"kind", "message", "showsIssue", "structure"}: the rule status line,
//          whether "Show Rule Issue" shows, and the rule's Boolean structure
//          ({"all"|"any": [...]}, {"exclude": node}, {"term": text}) or null
//   watch builder seconds --locale L (--parse TEXT | --format V)
//       -> {"valid", "value", "display"}: a boundary field's entry read in the
//          locale (L as QLocale names it: "de_DE", "ar_EG", "C"), or a value's display form
//   watch builder define --mode create|edit|duplicate [--definition FILE] --draft FILE
//                        [--eligible PATH]... --now T
//       -> the definition the store would receive, in the definition's JSON
//          form; null for an edit that saves nothing; or
//          {"error": case, "message", "code"} with the code a save reports,
//          exit 1. FILE of --definition: the saved watch (edit, duplicate).
//          FILE of --draft: the fields typed over the draft the mode makes
//          ("name", "query", "selectedScopePaths", "contextBeforeSeconds",
//          "contextAfterSeconds", "mergeGapSeconds", "followsTags"); a new
//          watch starts with the eligible folders. T: seconds since 1970.
//
// Only bad arguments exit non-zero otherwise.
#include "command_registry.h"

#include "Tovrin/momentwatch/builder/moment_watch_builder_draft.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_model.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_scopes.h"
#include "Tovrin/momentwatch/builder/moment_watch_rule_status.h"
#include "Tovrin/momentwatch/builder/moment_watch_seconds.h"
#include "Tovrin/search/canonical_search_expression.h"

#include <QLocale>

#include <cmath>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

QLocale builderLocale(const std::string& name) {
    const QLocale locale(QString::fromStdString(name));
    if (locale.language() == QLocale::C && name != "C") throw CommandError("unknown locale: " + name);
    return locale;
}

double builderNumber(const Arguments& a, const char* name) {
    const std::string text = a.required(name);
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size()) throw std::invalid_argument(text);
        return value;
    } catch (const std::exception&) {
        throw CommandError(std::string("--") + name + " is not a number: " + text);
    }
}

Json builderSecondsJson(std::optional<double> value, bool valid, const QLocale& locale) {
    return Json{{"valid", valid},
                {"value", value ? Json(*value) : Json()},
                {"display", value ? Json(momentWatchSecondsDisplay(*value, locale).toStdString()) : Json()}};
}

TOVRIN_DEV_COMMAND("watch builder status", "A Moment Watch rule's status line, issue button and structure", {},
                   [](Arguments& a) {
    const std::string text = a.required("text");
    printJson(encodeMomentWatchRuleStatus(MomentWatchRuleStatus::of(text), momentWatchRuleHasIssue(text)));
    return 0;
});

TOVRIN_DEV_COMMAND("watch builder seconds", "A Moment boundary field's entry read, or a value shown, in a locale", {},
                   [](Arguments& a) {
    const QLocale locale = builderLocale(a.required("locale"));
    if (a.has("parse") == a.has("format")) throw CommandError("give --parse TEXT or --format V");
    if (const auto text = a.value("parse")) {
        const std::optional<double> value = parseMomentWatchSeconds(QString::fromStdString(*text), locale);
        printJson(builderSecondsJson(value, value.has_value(), locale));
        return 0;
    }
    const double value = builderNumber(a, "format");
    printJson(builderSecondsJson(value, std::isfinite(value) && value >= 0 && value <= kMomentWatchMaximumSeconds, locale));
    return 0;
});

// The draft file's fields over the draft.
void applyBuilderDraftFields(MomentWatchBuilderDraft& draft, const Json& fields) {
    if (!fields.is_object()) throw CommandError("the draft file holds no object");
    const auto text = [&](const char* key, std::string& into) {
        if (!fields.contains(key)) return;
        if (!fields[key].is_string()) throw CommandError(std::string("draft \"") + key + "\" is not a text");
        into = fields[key].get<std::string>();
    };
    const auto number = [&](const char* key, double& into) {
        if (!fields.contains(key)) return;
        if (!fields[key].is_number()) throw CommandError(std::string("draft \"") + key + "\" is not a number");
        into = fields[key].get<double>();
    };
    text("name", draft.name);
    text("query", draft.query);
    number("contextBeforeSeconds", draft.contextBeforeSeconds);
    number("contextAfterSeconds", draft.contextAfterSeconds);
    number("mergeGapSeconds", draft.mergeGapSeconds);
    if (fields.contains("followsTags")) {
        if (!fields["followsTags"].is_boolean()) throw CommandError("draft \"followsTags\" is not a Boolean");
        draft.followsTags = fields["followsTags"].get<bool>();
    }
    if (fields.contains("selectedScopePaths")) {
        const Json& paths = fields["selectedScopePaths"];
        if (!paths.is_array()) throw CommandError("draft \"selectedScopePaths\" is not a list");
        draft.selectedScopePaths.clear();
        for (const Json& path : paths) {
            if (!path.is_string()) throw CommandError("draft \"selectedScopePaths\" holds a value that is no text");
            draft.selectedScopePaths.insert(path.get<std::string>());
        }
    }
}

// The case name of a refusal of makeDefinition.
std::string builderRefusalCase(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const MomentWatchBuilderError& e) {
        return momentWatchBuilderErrorKindName(e.kind());
    } catch (const MomentWatchQueryCompileError& e) {
        return momentWatchQueryCompileErrorKindName(e.kind());
    } catch (const MomentWatchModelError& e) {
        return momentWatchModelErrorKindName(e.kind());
    } catch (...) {
        return "unknown";
    }
}

TOVRIN_DEV_COMMAND("watch builder define", "The definition a builder draft saves as, or why it cannot be saved", {},
                   [](Arguments& a) {
    const std::string modeName = a.required("mode");
    const auto kind = momentWatchBuilderModeKind(modeName);
    if (!kind || *kind == MomentWatchBuilderMode::Kind::unsupported)
        throw CommandError("--mode must be create, edit or duplicate, not " + modeName);
    MomentWatchBuilderMode mode = MomentWatchBuilderMode::create();
    if (*kind != MomentWatchBuilderMode::Kind::create) {
        const auto file = a.value("definition");
        if (!file) throw CommandError("--mode " + modeName + " needs --definition FILE");
        MomentWatchDefinition definition = [&] {
            try {
                return decodeMomentWatchDefinition(readJsonFile(*file));
            } catch (const json::DecodingError& e) {
                throw CommandError(std::string("--definition: ") + e.what());
            }
        }();
        mode = *kind == MomentWatchBuilderMode::Kind::edit ? MomentWatchBuilderMode::edit(std::move(definition))
                                                           : MomentWatchBuilderMode::duplicate(std::move(definition));
    }
    const Json fields = readJsonFile(a.required("draft"));
    const std::vector<std::string> listed = a.values("eligible");
    const MomentWatchFolderSet eligible(listed.begin(), listed.end());
    const SystemTime now = std::chrono::system_clock::time_point(
        std::chrono::round<std::chrono::system_clock::duration>(std::chrono::duration<double>(builderNumber(a, "now"))));

    // Through the builder's own save, so the definition and the code are the ones a save gives.
    std::optional<MomentWatchDefinition> received;
    std::optional<TovrinFailure> failure;
    const auto store = [&](const MomentWatchDefinition& definition, MomentWatchBuilderModel::SaveDone done) {
        received = definition;
        done(nullptr);
    };
    MomentWatchBuilderModel::Operations operations;
    operations.preview = [](const MomentWatchDefinition&, MomentWatchBuilderModel::PreviewDone) { return nullptr; };
    operations.saveDefinition = momentWatchSaveOperation(mode, [&] { return eligible; }, store, store);
    operations.reachability = momentWatchFolderReachable;
    operations.now = [now] { return now; };
    MomentWatchBuilderModel model(mode, std::nullopt, eligible, std::move(operations));
    model.setFailureReporter([&](const TovrinFailure& reported) { failure = reported; });
    MomentWatchBuilderDraft draft = model.draft();
    applyBuilderDraftFields(draft, fields);
    model.setDraft(draft);

    model.save(eligible, {});
    if (failure) {
        std::exception_ptr refusal;
        try {
            draft.makeDefinition(eligible, now);
        } catch (...) {
            refusal = std::current_exception();
        }
        printJson(Json{{"error", refusal ? builderRefusalCase(refusal) : "scopeNotEligible"},
                       {"message", failure->presentation.message},
                       {"code", rawValue(failure->code)}});
        return 1;
    }
    printJson(received ? encodeMomentWatchDefinition(*received) : Json());
    return 0;
});

}  // namespace
