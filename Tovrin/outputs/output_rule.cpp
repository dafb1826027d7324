#include "Tovrin/outputs/output_rule.h"

namespace tovrin {

OutputDestination OutputDestination::folder(std::string path, std::optional<std::string> note) {
    return {Kind::folder, std::move(path), std::move(note)};
}

OutputDestination OutputDestination::ask() {
    return {Kind::ask, {}, std::nullopt};
}

std::string OutputDestinationError::message() const {
    return "Output destination settings are temporarily unavailable.";
}

}  // namespace tovrin
