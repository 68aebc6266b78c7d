#include "ostrel/pictures.h"

#include "forms/resources.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

namespace {

constexpr int kSize = 32;

// A disc seen from above: a silver ring with its hole, as the suite's other pictures
// draw it.
void DrawDisc(QPainter& p, QPointF centre, double radius)
{
    QRadialGradient silver(centre, radius);
    silver.setColorAt(0.0, QColor(250, 250, 255));
    silver.setColorAt(0.6, QColor(190, 205, 230));
    silver.setColorAt(1.0, QColor(120, 140, 180));
    p.setPen(QPen(QColor(60, 70, 100), 1));
    p.setBrush(silver);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(QColor(40, 60, 110));
    p.drawEllipse(centre, radius * 0.18, radius * 0.18);
}

// What a disc holds, as a sign in its lower right corner.
void DrawSign(QPainter& p, const QRectF& place, const char* sign, QColor colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawRoundedRect(place, 3, 3);
    p.setPen(colour);
    QFont font("DejaVu Sans", 8, QFont::Bold);
    font.setPixelSize(int(place.height()) - 2);
    p.setFont(font);
    p.drawText(place, Qt::AlignCenter, QString::fromUtf8(sign));
}

const QColor kAudio(150, 30, 120);
const QColor kData(20, 80, 160);

QPixmap Canvas() 
{
    QPixmap picture(kSize, kSize);
    picture.fill(Qt::transparent);
    return picture;
}

// One disc with the signs of what it holds, side by side.
QPixmap DrawKind(std::initializer_list<std::pair<const char*, QColor>> signs)
{
    QPixmap picture = Canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    DrawDisc(p, QPointF(14, 14), 13);
    double right = kSize;
    for (auto it = std::rbegin(signs); it != std::rend(signs); ++it) {
        DrawSign(p, QRectF(right - 14, kSize - 15, 14, 15), it->first, it->second);
        right -= 14;
    }
    return picture;
}

// A copy: the source disc behind, its copy in front.
QPixmap DrawCopy()
{
    QPixmap picture = Canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    DrawDisc(p, QPointF(11, 11), 10);
    DrawDisc(p, QPointF(20, 20), 11);
    return picture;
}

void RegisterUnlessShipped(int id, const QPixmap& drawn)
{
    QPixmap shipped;
    if (!LoadResourceBitmap(id, shipped)) RegisterResourceBitmap(id, drawn);
}

} // namespace

void RegisterOstrelPictures()
{
    const std::pair<const char*, QColor> audio{"\u266A", kAudio}, data{"D", kData};
    RegisterUnlessShipped(kPictureAudioProject, DrawKind({audio}));
    RegisterUnlessShipped(kPictureAudioDisc, DrawKind({audio}));
    RegisterUnlessShipped(kPictureDataProject, DrawKind({data}));
    RegisterUnlessShipped(kPictureDataDisc, DrawKind({data}));
    RegisterUnlessShipped(kPictureMixedProject, DrawKind({data, audio}));
    RegisterUnlessShipped(kPictureExtraProject, DrawKind({audio, data}));
    RegisterUnlessShipped(kPictureCopyProject, DrawCopy());
}
