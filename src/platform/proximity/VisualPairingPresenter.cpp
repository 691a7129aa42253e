/*
 * Encodes a text into a square matrix of modules and gives the image view a drawing function that
 * scales it to the rectangle it receives. Code and flags may be set at any time, but they reach
 * the image only while the presenter runs; otherwise start() picks them up.
 */
#include "platform/proximity/VisualPairingPresenter.h"

#include "platform/proximity/QrEncodeLibrary.h"
#include "platform/ui/Canvas.h"

#include <memory>

namespace platform::proximity {

QRMatrix encodeQR(const std::string& text) {
    QRMatrix matrix;
    if (text.empty()) return matrix;
    const QrEncodeLibrary* qrencode = QrEncodeLibrary::shared();
    if (!qrencode) return matrix;
    // Version 0 lets the library choose the smallest symbol that fits. The result is released with
    // the library's own function on every return path, and a failed encoding gives null, hence the
    // check below.
    std::unique_ptr<QRcode, decltype(qrencode->free)> code(
        qrencode->encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), qrencode->free);
    if (!code || code->width <= 0) return matrix;
    matrix.width = static_cast<std::size_t>(code->width);
    matrix.modules.resize(matrix.width * matrix.width);
    // The lowest bit of each byte tells whether the module is dark.
    for (std::size_t i = 0; i < matrix.modules.size(); ++i) matrix.modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}

VisualPairingPresenter::VisualPairingPresenter() {
    imageScaling.set(ui::ImageScaling::AxesIndependently);
    accessibilityIdentifier.set("VisualPairingCode");
}

void VisualPairingPresenter::setVerificationCode(std::string code) {
    code_ = std::move(code);
    if (running_) redraw();
}

void VisualPairingPresenter::setFlags(int flags) {
    if (flags_ == flags) return;
    flags_ = flags;
    if (running_) redraw();
}

void VisualPairingPresenter::start() {
    if (running_) return;
    running_ = true;
    redraw();
}

// Clears the matrix and the image but keeps the code and flags, so a later start() draws the same
// code again.
void VisualPairingPresenter::stop() {
    if (!running_) return;
    running_ = false;
    matrix_ = {};
    image.set(ui::Image());
}

void VisualPairingPresenter::redraw() {
    matrix_ = encodeQR(code_);
    // Compares the whole value, not a bit: 1 inverts the colours, while 3 draws dark on light.
    const bool darkGround = flags_ == 1;
    const ui::Color ink = darkGround ? ui::Color::white() : ui::Color::black();
    const ui::Color ground = darkGround ? ui::Color::black() : ui::Color::white();
    // The drawing function owns its own copy, independent of matrix_, which stop() and the next
    // redraw() overwrite.
    auto matrix = std::make_shared<QRMatrix>(matrix_);
    image.set(ui::Image::drawn({kSide, kSide}, [matrix, ink, ground](ui::Canvas& canvas, const ui::Rect& rect) {
        // Filled before the width check, so a code that could not be encoded shows as a plain
        // ground; the same fill provides the quiet zone.
        canvas.fill(rect, ground);
        if (matrix->width == 0) return;
        // A quiet zone of four modules on every side, as scanners expect.
        const double module = rect.size.width / static_cast<double>(matrix->width + 8);
        for (std::size_t row = 0; row < matrix->width; ++row)
            for (std::size_t column = 0; column < matrix->width; ++column)
                if (matrix->dark(row, column))
                    canvas.fill({{rect.origin.x + (static_cast<double>(column) + 4) * module,
                                  rect.origin.y + (static_cast<double>(row) + 4) * module},
                                 {module, module}},
                                ink);
    }, "pairingcode"));
}

}  // namespace platform::proximity
