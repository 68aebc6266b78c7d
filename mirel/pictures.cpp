#include "mirel/pictures.h"

#include "common/gui/logowindow.h"
#include "common/gui/resources.h"
#include "common/langtext.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

namespace {

// A disc seen from above: a silver ring with a hole, tinted by the light.
void DrawDisc(QPainter& p, QPointF centre, double radius)
{
    QRadialGradient silver(centre, radius);
    silver.setColorAt(0.0, QColor(250, 250, 255));
    silver.setColorAt(0.6, QColor(190, 205, 230));
    silver.setColorAt(1.0, QColor(120, 140, 180));
    p.setPen(QPen(QColor(60, 70, 100), radius / 30));
    p.setBrush(silver);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(QColor(40, 60, 110));
    p.drawEllipse(centre, radius * 0.16, radius * 0.16);
}

QPixmap DrawIcon()
{
    QPixmap icon(32, 32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    DrawDisc(p, QPointF(16, 16), 14.5);
    return icon;
}

// A tool glyph or list icon: the disc with a sign over it.
QPixmap DrawSign(int size, const char* sign, QColor colour)
{
    QPixmap glyph(size, size);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    DrawDisc(p, QPointF(size / 2.0, size / 2.0), size / 2.0 - 1.5);
    p.setPen(colour);
    QFont font("DejaVu Sans", size / 2, QFont::Bold);
    font.setPixelSize(size * 2 / 3);
    p.setFont(font);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString::fromUtf8(sign));
    return glyph;
}

QPixmap DrawLogo()
{
    QPixmap logo(400, 220);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 220);
    sky.setColorAt(0, QColor(20, 40, 90));
    sky.setColorAt(1, QColor(60, 100, 170));
    p.fillRect(logo.rect(), sky);
    DrawDisc(p, QPointF(95, 110), 70);
    p.setPen(Qt::white);
    QFont title("DejaVu Sans", 30, QFont::Bold);
    p.setFont(title);
    p.drawText(QRectF(180, 60, 210, 50), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(LangText(16)));
    QFont maker("DejaVu Sans", 12);
    p.setFont(maker);
    p.drawText(QRectF(182, 115, 210, 30), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(LangText(15)));
    return logo;
}

} // namespace

void RegisterMirelPictures()
{
    RegisterResourceBitmap(kMirelIcon, DrawIcon());
    RegisterResourceBitmap(kMirelLogo, DrawLogo());
    // The disc window's tool buttons and the icon of an empty drive or a missing disc.
    const struct {
        int id;
        const char* sign;
    } glyphs[] = {{360, "\u23CF"}, {365, "\u2715"}, {370, "\u270E"}, {373, "+"}, {378, "\u21BB"},
                  {381, "\u25CB"}, {384, "\u270D"}, {388, "\u21C4"}, {393, "@"}};
    for (const auto& g : glyphs) RegisterResourceBitmap(g.id, DrawSign(24, g.sign, QColor(150, 20, 20)));
    RegisterResourceBitmap(kMirelNoDisc, DrawSign(32, "", Qt::transparent));
}

std::unique_ptr<TFormLogo> MakeLogoWindow()
{
    RegisterMirelPictures();
    return std::make_unique<TFormLogo>(kMirelLogo);
}
