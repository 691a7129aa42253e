#pragma once
// Conversions between the toolkit's values and Qt's.

#include "platform/ui/Bitmap.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/text/StyledText.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <string>

namespace platform::ui::qt {

inline QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string toStdString(const QString& s) { return s.toUtf8().toStdString(); }
inline QRectF toQRectF(const Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }
QRect toQRect(const Rect& r);
QColor toQColor(const Color& c, Appearance appearance);
// The interface font is DejaVu Sans whatever family is named "system".
QFont toQFont(const Font& f);
QImage toQImage(const Bitmap& b);
Bitmap toBitmap(const QImage& image);
// Styled text as the HTML subset Qt's rich text draws (no external
// resources): spans for size and colour, b, i, u, and a for links.
QString toHtml(const StyledText& text);

}  // namespace platform::ui::qt
