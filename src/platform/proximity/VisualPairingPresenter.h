#pragma once
// Draws a verification code as a scannable QR code, for the other device's
// camera. The code is drawn while the presenter runs; stopped, it shows
// nothing. Setting a new code while it runs redraws at once.
//
// Main thread only. The code is not an accessibility value: a person who
// cannot scan it asks the other device for the code in digits.

#include "platform/ui/controls/ImageView.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::proximity {

// The modules of a QR code: `width` rows of `width` modules, dark when true.
struct QRMatrix {
    std::size_t width = 0;
    std::vector<bool> modules;
    bool dark(std::size_t row, std::size_t column) const { return modules[row * width + column]; }
};

// The QR code of `text` (byte mode, medium error correction); empty when it
// cannot be encoded.
QRMatrix encodeQR(const std::string& text);

class VisualPairingPresenter : public ui::ImageView {
public:
    static constexpr double kSide = 280;

    VisualPairingPresenter();

    void setVerificationCode(std::string code);
    const std::string& verificationCode() const { return code_; }
    // Drawing flags: 1 draws light modules on a dark ground.
    void setFlags(int flags);
    int flags() const { return flags_; }

    void start();
    void stop();
    bool isRunning() const { return running_; }
    // The matrix drawn now (empty while stopped).
    const QRMatrix& matrix() const { return matrix_; }

    std::string kindName() const override { return "VisualPairingPresenter"; }

private:
    void redraw();

    std::string code_;
    int flags_ = 0;
    bool running_ = false;
    QRMatrix matrix_;
};

}  // namespace platform::proximity
