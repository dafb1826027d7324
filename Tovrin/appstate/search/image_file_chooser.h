#pragma once
// How the application state asks for a reference image: the window shows a
// modeless file dialog for one image file (QFileDialog::open() with the
// filter, message and prompt below) and answers once; tests install a fake.
//
//   class Dialog : public ImageFileChooser { void chooseImage(Done done) override { ... done(path); } };
//   state.search().setImageFileChooser(std::make_shared<Dialog>());
//   state.search().chooseImageForVisualSearch();   // a chosen file searches the folder, a cancel focuses the field
//
// Main thread only.

#include <filesystem>
#include <functional>
#include <optional>

namespace tovrin {

class ImageFileChooser {
public:
    static constexpr const char* kMessage = "Choose an image to find visually similar images and video thumbnails.";
    static constexpr const char* kPrompt = "Use Image";
    static constexpr const char* kFilter = "Images (*.png *.jpg *.jpeg *.heic *.tif *.tiff *.webp *.gif *.bmp)";

    // The chosen file, or none when the user cancelled.
    using Done = std::function<void(std::optional<std::filesystem::path> file)>;

    virtual ~ImageFileChooser() = default;
    // Shows the chooser without blocking; done runs once, on the main thread.
    virtual void chooseImage(Done done) = 0;
};

}  // namespace tovrin
