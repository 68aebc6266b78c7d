/*
 * Paints small round lamps with Qt instead of loading image files, and registers each under its
 * resource number.
 */
#include "lurven/pictures.h"

#include "forms/resources.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

namespace {

// A round lamp with a highlight, in the colour it glows.
QPixmap DrawLed(QColor colour)
{
    QPixmap led(16, 16);
    // A new QPixmap has undefined content; without this the corners round the lamp would show it.
    led.fill(Qt::transparent);
    QPainter p(&led);
    p.setRenderHint(QPainter::Antialiasing);
    // Set off centre, so the highlight sits towards the upper left.
    QRadialGradient glow(QPointF(6, 6), 8);
    glow.setColorAt(0, colour.lighter(170));
    glow.setColorAt(1, colour);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(glow);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return led;
}

} // namespace

// QPixmap needs a running Qt application, so call this after it exists.
void RegisterLurvenPictures()
{
    RegisterResourceBitmap(kLedLit, DrawLed(QColor(30, 200, 40)));
    RegisterResourceBitmap(kLedDark, DrawLed(QColor(30, 70, 35)));
    RegisterResourceBitmap(kLedFailed, DrawLed(QColor(220, 30, 30)));
}
