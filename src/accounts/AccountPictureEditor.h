#pragma once
// The create-account pane's own picture editor: the person chooses an image
// file from a picture folder, crops a square out of it (how much of the
// picture it takes, and where) and keeps it as the account picture at a fixed
// size. Every control is a named pop-up or push button, so the editor is used
// by keyboard and by screen reader alike; the preview is a labelled image.
//
// The pane owns the editor and puts its view into its own; open() shows it
// and focuses the file choice, Cancel or Use Picture hides it again and calls
// the pane's handler once (nothing for Cancel). The decoding and encoding of
// files are injected so that the editor runs headless in tests. The files
// offered are the stock pictures of the folder, listed as the account manager
// lists them.
//
// Main thread only, but for the work it hands off: decoding the chosen file
// and scaling the crop run on a global queue (the loader is called there);
// the decoded picture is kept for the next crop, and each result comes back
// to the main thread, where one that a later choice has overtaken is dropped.
// Use Picture is enabled only while the preview shows the current choices.

#include "platform/foundation/Value.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Subscription.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class ImageView;
class PopUpButton;
class StackView;
class View;
}  // namespace platform::ui

// Where the square is taken from inside the picture.
enum class AccountPictureCropPosition { Centre, Top, Bottom, Left, Right };

class AccountPictureEditor : public std::enable_shared_from_this<AccountPictureEditor> {
public:
    // The pixels of an image file; nothing when it cannot be read.
    using Loader = std::function<std::optional<platform::ui::Bitmap>(const std::filesystem::path&)>;
    // The bytes of a picture as stored with the account; nothing on failure.
    using Encoder = std::function<std::optional<platform::Data>(const platform::ui::Bitmap&)>;

    struct Picture {
        platform::Data data;
        platform::ui::Image image;
    };
    using Finished = std::function<void(std::optional<Picture> picture)>;

    // The side of the kept picture, in pixels.
    static constexpr int kPictureSide = 256;
    // The zoom choices, as the pop-up lists them, and their factors.
    static const std::vector<std::pair<std::string, double>>& zoomChoices();
    static const std::vector<std::pair<std::string, AccountPictureCropPosition>>& positionChoices();

    // `folder` is a system path (it is looked up under the machine's root).
    AccountPictureEditor(std::filesystem::path folder, Loader loader, Encoder encoder);
    ~AccountPictureEditor();

    // The toolkit's own decoding and PNG encoding.
    static Loader defaultLoader();
    static Encoder defaultEncoder();

    void setIO(Loader loader, Encoder encoder) {
        loader_ = std::move(loader);
        encoder_ = std::move(encoder);
    }
    std::shared_ptr<platform::ui::View> view();
    void setFinishedHandler(Finished finished) { finished_ = std::move(finished); }
    // Lists the folder's pictures again, shows the editor and focuses the file choice.
    void open();
    bool isOpen() const;

    // The square of `source` the choices keep: its side is the shorter side
    // divided by `zoom` (at least one pixel), placed as `position` says.
    static platform::ui::Rect cropSquare(int width, int height, double zoom, AccountPictureCropPosition position);
    // `crop` of `source` scaled to side x side (each pixel the average of the
    // source pixels it covers).
    static platform::ui::Bitmap scaled(const platform::ui::Bitmap& source, const platform::ui::Rect& crop, int side);

private:
    struct CropChoice {
        double zoom;
        AccountPictureCropPosition position;
    };
    void buildView();
    void listPictures();
    void pictureChosen();
    void updatePreview();
    // Starts a new preview request: earlier results no longer count.
    std::uint64_t beginPreviewRequest();
    CropChoice cropChoice() const;
    static platform::ui::Bitmap cropped(const platform::ui::Bitmap& source, CropChoice choice);
    void previewReady(std::uint64_t request, std::shared_ptr<const platform::ui::Bitmap> source,
                      std::optional<platform::ui::Bitmap> cropped);
    void showPreview();
    void finish(bool keep);

    std::filesystem::path folder_;
    Loader loader_;
    Encoder encoder_;
    Finished finished_;
    std::vector<std::filesystem::path> files_;
    // The chosen file, decoded (shared with the queue that scales it).
    std::shared_ptr<const platform::ui::Bitmap> source_;
    std::optional<platform::ui::Bitmap> cropped_;
    std::uint64_t previewRequest_ = 0;

    std::shared_ptr<platform::ui::StackView> root_;
    std::shared_ptr<platform::ui::PopUpButton> file_;
    std::shared_ptr<platform::ui::PopUpButton> zoom_;
    std::shared_ptr<platform::ui::PopUpButton> position_;
    std::shared_ptr<platform::ui::ImageView> preview_;
    std::shared_ptr<platform::ui::Button> save_;
    std::shared_ptr<platform::ui::Button> cancel_;
};
