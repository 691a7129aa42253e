/*
 * Lets a person pick a picture, crop a square from it and hand it back encoded. Choosing a file
 * decodes and crops it on a global queue, while a new zoom or position crops the decoded pixels
 * again. Both ways start with beginPreviewRequest, whose number travels with the work, and end in
 * previewReady on the main thread, which accepts only the latest number. The crop shown in the
 * preview is the very one that finish encodes, so saving computes nothing anew.
 */
#include "accounts/AccountPictureEditor.h"

#include "accounts/LocalUserAccountManager.h"
#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/fs/Root.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/RenderingService.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>
#include <cmath>

namespace {

namespace ui = platform::ui;

std::string text(const char* key) { return PelwickStrings::localizedOrEmpty(key); }

}  // namespace

// The order matters: the pop-up lists these entries as they stand and cropChoice uses its selected
// index to find the factor. The first entry is the one open() selects.
const std::vector<std::pair<std::string, double>>& AccountPictureEditor::zoomChoices() {
    static const std::vector<std::pair<std::string, double>> choices{
        {"100%", 1.0}, {"150%", 1.5}, {"200%", 2.0}, {"300%", 3.0}};
    return choices;
}

// The strings are localization keys, turned into titles when the view is built. As with the zooms,
// an entry's place is its pop-up index.
const std::vector<std::pair<std::string, AccountPictureCropPosition>>& AccountPictureEditor::positionChoices() {
    using P = AccountPictureCropPosition;
    static const std::vector<std::pair<std::string, P>> choices{{"PICTURE_EDITOR_POSITION_CENTRE", P::Centre},
                                                                {"PICTURE_EDITOR_POSITION_TOP", P::Top},
                                                                {"PICTURE_EDITOR_POSITION_BOTTOM", P::Bottom},
                                                                {"PICTURE_EDITOR_POSITION_LEFT", P::Left},
                                                                {"PICTURE_EDITOR_POSITION_RIGHT", P::Right}};
    return choices;
}

AccountPictureEditor::AccountPictureEditor(std::filesystem::path folder, Loader loader, Encoder encoder)
    : folder_(std::move(folder)), loader_(std::move(loader)), encoder_(std::move(encoder)) {}

AccountPictureEditor::~AccountPictureEditor() = default;

// Each step that can fail (no application, no image, an empty size, no rendered pixels) gives
// nothing, which the editor treats as an unreadable file.
AccountPictureEditor::Loader AccountPictureEditor::defaultLoader() {
    return [](const std::filesystem::path& path) -> std::optional<ui::Bitmap> {
        auto* app = ui::Application::current();
        if (!app) return std::nullopt;
        auto image = app->rendering().loadImage(path.string());
        if (!image || image->size().isEmpty()) return std::nullopt;
        ui::Bitmap pixels = app->rendering().render(*image);
        if (pixels.isEmpty()) return std::nullopt;
        return pixels;
    };
}

AccountPictureEditor::Encoder AccountPictureEditor::defaultEncoder() {
    return [](const ui::Bitmap& bitmap) -> std::optional<platform::Data> {
        auto* app = ui::Application::current();
        if (!app) return std::nullopt;
        return app->rendering().encode(bitmap, ui::ImageFormat::PNG);
    };
}

// MARK: - Cropping

ui::Rect AccountPictureEditor::cropSquare(int width, int height, double zoom, AccountPictureCropPosition position) {
    // A picture without pixels gives an empty rectangle, for which scaled() returns its output
    // bitmap unfilled.
    if (width <= 0 || height <= 0) return {};
    const double shorter = std::min(width, height);
    // For 400 x 300 at zoom 1.5 the shorter side 300 gives a side of 200. Zooms below 1 count as
    // 1, so the square never outgrows the picture and the spare space is never negative.
    const double side = std::max(1.0, std::floor(shorter / std::max(1.0, zoom)));
    const double spareX = width - side;
    const double spareY = height - side;
    double x = spareX / 2;
    double y = spareY / 2;
    // Each position moves one axis and leaves the other centred. In the 400 x 300 example the
    // spare space is 200 by 100: Centre starts at (100, 50), Top at (100, 0) and Right at (200,
    // 50). At zoom 1 the side is 300 and no vertical space is spare, so Top, Centre and Bottom
    // give the same square.
    switch (position) {
    case AccountPictureCropPosition::Centre: break;
    case AccountPictureCropPosition::Top: y = 0; break;
    case AccountPictureCropPosition::Bottom: y = spareY; break;
    case AccountPictureCropPosition::Left: x = 0; break;
    case AccountPictureCropPosition::Right: x = spareX; break;
    }
    return ui::Rect{{std::floor(x), std::floor(y)}, {side, side}};
}

// Walks the output pixels and averages the block of source pixels behind each, which serves for
// shrinking and enlarging alike.
ui::Bitmap AccountPictureEditor::scaled(const ui::Bitmap& source, const ui::Rect& crop, int side) {
    ui::Bitmap out(side, side);
    if (source.isEmpty() || side <= 0 || crop.width() <= 0 || crop.height() <= 0) return out;
    // One step serves both axes because the crop is taken to be square; its height is only checked
    // for being positive.
    const double step = crop.width() / side;
    for (int oy = 0; oy < side; ++oy) {
        for (int ox = 0; ox < side; ++ox) {
            // The source pixels this output pixel covers (at least one).
            const int x0 = std::clamp(static_cast<int>(crop.minX() + ox * step), 0, source.width - 1);
            const int y0 = std::clamp(static_cast<int>(crop.minY() + oy * step), 0, source.height - 1);
            // The end is exclusive and at least one past the start, so count is never 0. A
            // 512-pixel crop scaled to 256 has step 2 and averages blocks of 2 x 2; a 200-pixel
            // crop has step 0.78125, so the first output pixel would end at 0 and is widened to 1.
            // As x0 is at most width - 1, the lower bound never passes the upper one.
            const int x1 = std::clamp(static_cast<int>(crop.minX() + (ox + 1) * step), x0 + 1, source.width);
            const int y1 = std::clamp(static_cast<int>(crop.minY() + (oy + 1) * step), y0 + 1, source.height);
            // One sum for each 8-bit channel of the packed pixel; they are averaged apart so that
            // no channel carries into its neighbour.
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t p = source.at(x, y);
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            }
            const std::uint64_t count = static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
            std::uint32_t pixel = 0;
            // The division rounds down and an average of bytes is at most 255, so each channel
            // fits back into its own 8 bits.
            for (int c = 0; c < 4; ++c) pixel |= static_cast<std::uint32_t>(sum[c] / count) << (8 * c);
            out.pixels[static_cast<std::size_t>(oy) * static_cast<std::size_t>(side) + static_cast<std::size_t>(ox)] =
                pixel;
        }
    }
    return out;
}

// MARK: - The view

std::shared_ptr<ui::View> AccountPictureEditor::view() {
    // Built on first use and then kept, so the pane gets the same view each time.
    if (!root_) buildView();
    return root_;
}

void AccountPictureEditor::buildView() {
    root_ = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    root_->spacing.set(8);
    root_->alignment.set(ui::StackAlignment::Leading);
    root_->accessibilityIdentifier.set("AccountPictureEditor");
    root_->hidden.set(true);

    // The editor owns the controls and they own these handlers, so a strong reference would keep
    // all of them alive for good. weak_from_this only yields a usable pointer when a shared_ptr
    // owns the editor, which is also why the view cannot be built in the constructor.
    std::weak_ptr<AccountPictureEditor> weak = weak_from_this();
    // Adds one labelled line and returns its pop-up. The visible label's text is also set as the
    // accessibility label, so a screen reader announces the same name.
    auto row = [&](const char* labelKey, std::shared_ptr<ui::PopUpButton> popUp, const char* identifier) {
        auto line = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
        line->spacing.set(8);
        auto label = ui::TextField::label(text(labelKey));
        line->addArrangedSubview(label);
        popUp->accessibilityIdentifier.set(identifier);
        popUp->accessibilityLabel.set(text(labelKey));
        line->addArrangedSubview(popUp);
        root_->addArrangedSubview(line);
        return popUp;
    };
    file_ = row("PICTURE_EDITOR_FILE", std::make_shared<ui::PopUpButton>(), "pictureEditorFile");
    file_->setAction([weak](ui::Control&) {
        if (auto self = weak.lock()) self->pictureChosen();
    });
    std::vector<std::string> zooms;
    for (const auto& [title, factor] : zoomChoices()) zooms.push_back(title);
    zoom_ = row("PICTURE_EDITOR_ZOOM", std::make_shared<ui::PopUpButton>(zooms), "pictureEditorZoom");
    std::vector<std::string> positions;
    for (const auto& [key, position] : positionChoices()) positions.push_back(text(key.c_str()));
    position_ = row("PICTURE_EDITOR_POSITION", std::make_shared<ui::PopUpButton>(positions), "pictureEditorPosition");
    // Zoom and position share one handler, since either only changes how the chosen picture is
    // cropped.
    for (auto& popUp : {zoom_, position_}) {
        popUp->setAction([weak](ui::Control&) {
            if (auto self = weak.lock()) self->updatePreview();
        });
    }

    preview_ = std::make_shared<ui::ImageView>();
    preview_->imageScaling.set(ui::ImageScaling::ProportionallyUpOrDown);
    preview_->accessibilityIdentifier.set("pictureEditorPreview");
    preview_->accessibilityLabel.set(text("PICTURE_EDITOR_PREVIEW"));
    ui::LayoutConstraint::activate({preview_->widthAnchor().equalTo(96), preview_->heightAnchor().equalTo(96)});
    root_->addArrangedSubview(preview_);

    auto buttons = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    buttons->spacing.set(8);
    cancel_ = std::make_shared<ui::Button>(text("PICTURE_EDITOR_CANCEL"), [weak](ui::Control&) {
        if (auto self = weak.lock()) self->finish(false);
    });
    cancel_->accessibilityIdentifier.set("pictureEditorCancel");
    save_ = std::make_shared<ui::Button>(text("PICTURE_EDITOR_SAVE"), [weak](ui::Control&) {
        if (auto self = weak.lock()) self->finish(true);
    });
    save_->accessibilityIdentifier.set("pictureEditorSave");
    // There is no crop yet; showPreview enables the button once there is one.
    save_->enabled.set(false);
    buttons->addArrangedSubview(cancel_);
    buttons->addArrangedSubview(save_);
    root_->addArrangedSubview(buttons);
}

// Before the first view() there is no root, which counts as closed.
bool AccountPictureEditor::isOpen() const { return root_ && !root_->hidden(); }

void AccountPictureEditor::open() {
    (void)view();
    // Needs the pop-ups that view() has just made sure of.
    listPictures();
    zoom_->selectedIndex.set(0);
    position_->selectedIndex.set(0);
    // Starts afresh: the decoded picture of an earlier showing is let go, and the new request
    // makes any result still on its way count as late.
    source_.reset();
    beginPreviewRequest();
    preview_->image.set(ui::Image());
    root_->hidden.set(false);
    // The focus can only be set when the pane has put the view into a window.
    if (auto* window = root_->window()) window->makeFirstResponder(file_.get());
}

void AccountPictureEditor::listPictures() {
    // files_ and the pop-up must be filled together: entry 0 is the "no file" title, so entry i +
    // 1 belongs to files_[i].
    files_ = LocalUserAccountManager::stockUserPicturePaths(folder_);
    const auto folder = platform::fs::underRoot(folder_.string());
    file_->removeAllItems();
    file_->addItem(text("PICTURE_EDITOR_NO_FILE"));
    // Named from the folder, so that two pictures of one name in different subfolders differ.
    for (const auto& path : files_) file_->addItem(path.lexically_relative(folder).string());
    file_->selectedIndex.set(0);
}

// Dropping the crop and disabling Save at once means that a picture cropped by the former choices
// cannot be kept while the new one is being made.
std::uint64_t AccountPictureEditor::beginPreviewRequest() {
    cropped_.reset();
    save_->enabled.set(false);
    return ++previewRequest_;
}

// Clamping turns an index of -1 into the first entry and one past the end into the last, so the
// lookups stay in range. It reads the controls and so belongs on the main thread.
AccountPictureEditor::CropChoice AccountPictureEditor::cropChoice() const {
    const long zoomIndex = std::clamp<long>(zoom_->selectedIndex(), 0, static_cast<long>(zoomChoices().size()) - 1);
    const long positionIndex =
        std::clamp<long>(position_->selectedIndex(), 0, static_cast<long>(positionChoices().size()) - 1);
    return {zoomChoices()[static_cast<std::size_t>(zoomIndex)].second,
            positionChoices()[static_cast<std::size_t>(positionIndex)].second};
}

ui::Bitmap AccountPictureEditor::cropped(const ui::Bitmap& source, CropChoice choice) {
    return scaled(source, cropSquare(source.width, source.height, choice.zoom, choice.position), kPictureSide);
}

void AccountPictureEditor::pictureChosen() {
    const long index = file_->selectedIndex() - 1;  // the first entry chooses nothing
    source_.reset();
    const std::uint64_t request = beginPreviewRequest();
    // Without a file or a loader the preview is cleared at once; the request begun above still
    // retires any earlier work.
    if (index < 0 || static_cast<std::size_t>(index) >= files_.size() || !loader_) return showPreview();
    std::weak_ptr<AccountPictureEditor> weak = weak_from_this();
    const auto path = files_[static_cast<std::size_t>(index)];
    // The task gets copies of the loader, the path and the crop choice, so a new listing, setIO or
    // a pop-up change cannot alter work already under way, and the queue touches no control.
    platform::DispatchQueue::global(platform::QoS::UserInitiated)
        ->async([weak, request, loader = loader_, path, choice = cropChoice()] {
            std::shared_ptr<const ui::Bitmap> source;
            // A failed load leaves both source and crop empty, yet the result is still sent back
            // so that previewReady can log it and clear the preview.
            if (auto pixels = loader(path)) source = std::make_shared<const ui::Bitmap>(std::move(*pixels));
            std::optional<ui::Bitmap> crop;
            if (source) crop = cropped(*source, choice);
            // The editor is locked only on the main thread, so pending work does not keep it alive
            // and a result for a destroyed editor is dropped.
            platform::DispatchQueue::main()->async([weak, request, source, crop = std::move(crop)]() mutable {
                if (auto self = weak.lock()) self->previewReady(request, std::move(source), std::move(crop));
            });
        });
}

void AccountPictureEditor::updatePreview() {
    // Nothing decoded yet (still on its way, or unreadable): the file is read
    // again with the new choices, as the request this one overtakes is dropped.
    if (!source_) return pictureChosen();
    const std::uint64_t request = beginPreviewRequest();
    std::weak_ptr<AccountPictureEditor> weak = weak_from_this();
    // The captured shared pointer keeps the pixels alive even if another file is chosen meanwhile,
    // and as they are const both threads may read them.
    platform::DispatchQueue::global(platform::QoS::UserInitiated)
        ->async([weak, request, source = source_, choice = cropChoice()] {
            auto crop = cropped(*source, choice);
            platform::DispatchQueue::main()->async([weak, request, source, crop = std::move(crop)]() mutable {
                if (auto self = weak.lock()) self->previewReady(request, std::move(source), std::move(crop));
            });
        });
}

void AccountPictureEditor::previewReady(std::uint64_t request, std::shared_ptr<const ui::Bitmap> source,
                                        std::optional<ui::Bitmap> crop) {
    // If request 4 is still decoding when a new zoom starts request 5, the counter is 5 and the
    // result of 4 is ignored, in whichever order they finish.
    if (request != previewRequest_) return;  // a later choice overtook this one
    if (!source) HXLOG_AT("AccountPictureEditor", "The chosen picture could not be read");
    source_ = std::move(source);
    cropped_ = std::move(crop);
    showPreview();
}

// Picture and Save button both follow cropped_, so the button is enabled exactly when there is a
// crop to show.
void AccountPictureEditor::showPreview() {
    preview_->image.set(cropped_ ? ui::Image::fromBitmap(*cropped_, "AccountPicturePreview").withSize({96, 96})
                                 : ui::Image());
    save_->enabled.set(cropped_.has_value());
}

// Save and Cancel both end here. The handler gets a picture only when keep is set, a crop exists
// and its encoding succeeds; otherwise it gets nothing.
void AccountPictureEditor::finish(bool keep) {
    std::optional<Picture> picture;
    if (keep && cropped_) {
        // A missing encoder, a failed encoding and empty data are treated alike: the failure is
        // logged and the pane sees the same empty result as for Cancel.
        if (auto data = encoder_ ? encoder_(*cropped_) : std::nullopt; data && !data->empty())
            picture = Picture{std::move(*data), ui::Image::fromBitmap(*cropped_, "AccountPicture")};
        else
            HXLOG_AT("AccountPictureEditor", "The cropped picture could not be encoded");
    }
    // Hidden before the handler runs, so isOpen() already answers false there and the handler may
    // open the editor again.
    root_->hidden.set(true);
    if (finished_) finished_(std::move(picture));
}
