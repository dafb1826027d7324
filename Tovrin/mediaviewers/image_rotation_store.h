#pragma once
// The image viewer's remembered rotations, one store per user defaults key:
// the turns the user chose ("imageManualRotations.v1") and the upright guesses
// ("imageUprightGuesses.v1"). For now a store only names its key and the
// defaults it will keep the rotations in; the image viewer reads and writes
// them once it rotates pictures.
//
//   auto manual = std::make_shared<ImageRotationStore>(defaults, ImageRotationStore::kManualRotationsKey);

#include <QSettings>

#include <memory>
#include <string>

namespace tovrin {

class ImageRotationStore {
public:
    static constexpr const char* kManualRotationsKey = "imageManualRotations.v1";
    static constexpr const char* kUprightGuessesKey = "imageUprightGuesses.v1";

    // Reads and writes nothing yet.
    ImageRotationStore(std::shared_ptr<QSettings> defaults, std::string key)
        : m_defaults(std::move(defaults)), m_key(std::move(key)) {}

    const std::string& key() const { return m_key; }
    const std::shared_ptr<QSettings>& defaults() const { return m_defaults; }

private:
    std::shared_ptr<QSettings> m_defaults;
    std::string m_key;
};

}  // namespace tovrin
