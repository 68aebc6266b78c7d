#include "mirel/pictures.h"

#include "forms/logowindow.h"
#include "forms/resources.h"
#include "common/langtext.h"
#include "mirel/launchers.h"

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

// The logo's night-blue sky, from dark at one end to light at the other.
void FillSky(QPainter& p, const QRect& area, QPointF from, QPointF to)
{
    QLinearGradient sky(from, to);
    sky.setColorAt(0, QColor(20, 40, 90));
    sky.setColorAt(1, QColor(60, 100, 170));
    p.fillRect(area, sky);
}

QPixmap DrawLogo()
{
    QPixmap logo(400, 220);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    FillSky(p, logo.rect(), QPointF(0, 0), QPointF(0, 220));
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

// The launchers' title: the suite's name on a band of the logo's colours.
QPixmap DrawLauncherTitle()
{
    QPixmap title(449, 52);
    QPainter p(&title);
    p.setRenderHint(QPainter::Antialiasing);
    FillSky(p, title.rect(), QPointF(0, 0), QPointF(449, 0));
    DrawDisc(p, QPointF(28, 26), 20);
    p.setPen(Qt::white);
    QFont font("DejaVu Sans", 20, QFont::Bold);
    font.setPixelSize(26);
    p.setFont(font);
    p.drawText(QRectF(60, 0, 380, 52), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(LangText(16)));
    return title;
}

// A launcher button: a tile with a disc, a sign and the name of what it starts;
// pressed it is darker and shifted, under the mouse lighter and framed.
QPixmap DrawLauncherButton(const char* sign, const char* name, QColor colour, int state)
{
    QPixmap tile(150, 125);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    const int shift = state == 1 ? 2 : 0;
    const QColor face = state == 1 ? colour.darker(130) : state == 2 ? colour.lighter(125) : colour;
    QLinearGradient shade(0, 0, 0, 125);
    shade.setColorAt(0, face.lighter(140));
    shade.setColorAt(1, face);
    p.setPen(QPen(state == 2 ? QColor(255, 220, 80) : face.darker(150), state == 2 ? 3 : 1));
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(3 + shift, 3 + shift, 143, 118), 10, 10);
    DrawDisc(p, QPointF(75 + shift, 45 + shift), 30);
    p.setPen(QColor(150, 20, 20));
    QFont glyph("DejaVu Sans", 18, QFont::Bold);
    glyph.setPixelSize(28);
    p.setFont(glyph);
    p.drawText(QRectF(45 + shift, 15 + shift, 60, 60), Qt::AlignCenter, QString::fromUtf8(sign));
    p.setPen(Qt::white);
    QFont label("DejaVu Sans", 9, QFont::Bold);
    label.setPixelSize(13);
    p.setFont(label);
    p.drawText(QRectF(6 + shift, 80 + shift, 138, 38), Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(name));
    return tile;
}

} // namespace

void RegisterLauncherPictures()
{
    RegisterResourceBitmap(kLauncherTitle, DrawLauncherTitle());
    // In the buttons' order: virtual discs, simple writer, disc copier, CD writer,
    // media information, exchange; each named by the tray menu's text for it.
    const struct {
        const char* sign;
        int name;
        QColor colour;
    } buttons[] = {{"\u25CE", 349, QColor(40, 90, 160)},  {"\u270E", 350, QColor(40, 130, 90)},
                   {"\u21C4", 351, QColor(150, 90, 30)},  {"\u270D", 352, QColor(120, 40, 120)},
                   {"i", 353, QColor(30, 120, 140)},      {"@", 354, QColor(140, 50, 50)}};
    for (int i = 0; i < 6; ++i)
        for (int state = 0; state < 3; ++state)
            RegisterResourceBitmap(kLauncherButtons + 3 * i + state,
                                   DrawLauncherButton(buttons[i].sign, LangText(buttons[i].name), buttons[i].colour, state));
}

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
    // The network media window, and a media information folder linked into another.
    RegisterResourceBitmap(kMirelNetMedia, DrawSign(32, "N", QColor(20, 60, 150)));
    RegisterResourceBitmap(kMirelMediaLink, DrawSign(32, "i", QColor(20, 110, 40)));
    RegisterLauncherPictures();
}

std::unique_ptr<TFormLogo> MakeLogoWindow()
{
    RegisterMirelPictures();
    return std::make_unique<TFormLogo>(kMirelLogo);
}
