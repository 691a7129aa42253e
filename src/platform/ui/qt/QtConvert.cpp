/*
 * Turns geometry, colours, fonts, bitmaps and styled text into Qt's values, and Qt images back
 * into bitmaps. The functions keep no state, and the bitmap ones copy every pixel, so the result
 * shares no memory with its source.
 */
#include "platform/ui/qt/QtConvert.h"

#include <cmath>

namespace platform::ui::qt {

QRect toQRect(const Rect& r) {
    // Origin and size are rounded separately, so the far edge may differ from its own rounding: x
    // 0.4 and width 10.4 give 0 and 10, though the edge at 10.8 would round to 11.
    return QRect(static_cast<int>(std::lround(r.minX())), static_cast<int>(std::lround(r.minY())),
                 static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height())));
}

QColor toQColor(const Color& c, Appearance appearance) {
    const Color r = c.resolved(appearance);
    return QColor::fromRgbF(static_cast<float>(r.red), static_cast<float>(r.green), static_cast<float>(r.blue),
                            static_cast<float>(r.alpha));
}

QFont toQFont(const Font& f) {
    QFont font(f.family == "system" ? QStringLiteral("DejaVu Sans") : toQString(f.family));
    // A size of 16 becomes 12 points. Zero or negative sizes, which Qt refuses, take 9.75, the
    // same as a size of 13.
    font.setPointSizeF(f.size > 0 ? f.size * 0.75 : 9.75);  // points of 1/72 inch at 96 dpi
    switch (f.weight) {
        case FontWeight::Regular: font.setWeight(QFont::Normal); break;
        case FontWeight::Medium: font.setWeight(QFont::Medium); break;
        case FontWeight::Semibold: font.setWeight(QFont::DemiBold); break;
        case FontWeight::Bold: font.setWeight(QFont::Bold); break;
    }
    font.setItalic(f.italic);
    return font;
}

QImage toQImage(const Bitmap& b) {
    if (b.isEmpty()) return {};
    QImage image(b.width, b.height, QImage::Format_ARGB32);
    for (int y = 0; y < b.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < b.width; ++x) line[x] = b.at(x, y);
    }
    return image;
}

Bitmap toBitmap(const QImage& source) {
    // The conversion makes each pixel one 32-bit QRgb with plain, not premultiplied, alpha, which
    // the cast below relies on.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    Bitmap b(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            b.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x)] = line[x];
    }
    return b;
}

QString toHtml(const StyledText& text) {
    QString out;
    for (const auto& run : text.runs()) {
        QString piece = toQString(run.text).toHtmlEscaped();
        // Must follow the escaping, or the break tags would be escaped too and show as text.
        piece.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        const auto& a = run.attributes;
        if (a.bold) piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (a.italic) piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (a.underline) piece = QStringLiteral("<u>") + piece + QStringLiteral("</u>");
        QString style;
        if (a.fontSize) style += QStringLiteral("font-size:%1pt;").arg(*a.fontSize * 0.75);
        // name() gives only red, green and blue, so a colour's alpha is dropped.
        if (a.color) style += QStringLiteral("color:%1;").arg(toQColor(*a.color, Appearance::Light).name());
        if (a.kern) style += QStringLiteral("letter-spacing:%1px;").arg(*a.kern);
        if (!style.isEmpty()) piece = QStringLiteral("<span style=\"%1\">%2</span>").arg(style, piece);
        if (!a.link.empty())
            piece = QStringLiteral("<a href=\"%1\">%2</a>").arg(toQString(a.link).toHtmlEscaped(), piece);
        out += piece;
    }
    return out;
}

}  // namespace platform::ui::qt
