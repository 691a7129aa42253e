/*
 * Measures text and draws, reads and writes images for the toolkit with Qt's fonts and painters.
 * Drawing goes through toQImage(), which makes a QImage from a bitmap, a draw handler or a glyph;
 * render() only converts its result. Loading and decoding turn encoded bytes into an Image through
 * a QImage, and encode() goes the other way. The only state is the window painter: until it is
 * set, snapshot() answers an empty bitmap.
 */
#include "platform/ui/qt/QtRenderingService.h"

#include "platform/ui/Window.h"
#include "platform/ui/qt/QtCanvas.h"
#include "platform/ui/qt/QtConvert.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace platform::ui::qt {

double QtRenderingService::lineHeight(const Font& font) {
    return std::ceil(QFontMetricsF(toQFont(font)).lineSpacing());
}

Size QtRenderingService::measureText(std::string_view text, const Font& font, double maxWidth) {
    const QFontMetricsF metrics(toQFont(font));
    const QString s = toQString(std::string(text));
    // Without a width limit only newlines break lines. Empty parts count: "a\n" measures two lines
    // high, and an empty text one line high and 0 wide.
    if (maxWidth <= 0) {
        double widest = 0;
        const auto lines = s.split(QLatin1Char('\n'));
        for (const auto& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
        return {std::ceil(widest), std::ceil(metrics.lineSpacing() * static_cast<double>(lines.size()))};
    }
    // The height of 1e6 leaves room to wrap freely. A single word too long to wrap can exceed
    // maxWidth, so the width is capped below.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, maxWidth, 1e6), Qt::TextWordWrap, s);
    return {std::ceil(std::min(bounds.width(), maxWidth)), std::ceil(std::max(bounds.height(), metrics.lineSpacing()))};
}

QImage QtRenderingService::toQImage(const Image& image, Size size) {
    if (image.isNull()) return {};
    if (size.isEmpty()) size = image.size();
    // At least one pixel each way, as a QImage with a zero side is null and can't be painted on:
    // 0.4 rounds to 0 and becomes 1.
    const QSize px(std::max(1, static_cast<int>(std::lround(size.width))), std::max(1, static_cast<int>(std::lround(size.height))));
    QImage out;
    if (const Bitmap* b = image.bitmap()) {
        out = qt::toQImage(*b).scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        out = QImage(px, QImage::Format_ARGB32_Premultiplied);
        // A new QImage's pixels are uninitialised, so they must be cleared before drawing.
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (const auto* draw = image.drawHandler()) {
            QtCanvas canvas(painter);
            (*draw)(canvas, Rect{{0, 0}, size});
        } else if (!image.glyph().empty()) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(std::max(1, static_cast<int>(size.height * 0.8)));
            painter.setFont(font);
            painter.setPen(toQColor(image.tint().value_or(Color::system(SystemColor::Label)), Appearance::Light));
            painter.drawText(QRectF(0, 0, size.width, size.height), Qt::AlignCenter, toQString(image.glyph()));
        }
    }
    // SourceAtop keeps the picture's alpha and recolours only what is already drawn. Glyphs are
    // left out because their pen took the tint above.
    if (image.tint() && image.glyph().empty() && image.isTemplate()) {
        QPainter painter(&out);
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(out.rect(), toQColor(*image.tint(), Appearance::Light));
    }
    if (image.isMirrored()) out = out.mirrored(true, false);
    return out;
}

Bitmap QtRenderingService::render(const Image& image, Size size) { return toBitmap(toQImage(image, size)); }

std::optional<Image> QtRenderingService::loadImage(const std::string& path) {
    QImageReader reader(toQString(path));
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return Image::fromBitmap(toBitmap(image));
}

std::optional<Image> QtRenderingService::decodeImage(const Data& data) {
    QImage image;
    if (data.empty() || !image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size())))
        return std::nullopt;
    return Image::fromBitmap(toBitmap(image));
}

Bitmap QtRenderingService::snapshot(Window& window) {
    if (windowPainter_) return toBitmap(windowPainter_(window));
    return {};
}

std::optional<Data> QtRenderingService::encode(const Bitmap& bitmap, ImageFormat format) {
    const QImage image = qt::toQImage(bitmap);
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Every format but PNG is written as TIFF; save() fails if Qt has no writer for it.
    if (!image.save(&buffer, format == ImageFormat::PNG ? "PNG" : "TIFF")) return std::nullopt;
    return Data(bytes.begin(), bytes.end());
}

}  // namespace platform::ui::qt
