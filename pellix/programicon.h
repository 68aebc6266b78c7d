#pragma once
// pellix's window picture: a plain square (its own picture is outside the suite).
#include <QIcon>
#include <QPixmap>

namespace pellix {

inline QIcon ProgramIcon()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::darkBlue);
    return QIcon(picture);
}

} // namespace pellix
