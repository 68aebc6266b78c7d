#pragma once
// The programs' pictures by resource number: those a program registers at start,
// then the pictures built into the suite (":/resources/bitmap|icon/<id>"). A number
// without a picture loads nothing.
#include <QIcon>
#include <QPixmap>

void RegisterResourceBitmap(int id, const QPixmap& picture);
void ForgetResources();
// False (and picture unchanged) for a number without a picture.
bool LoadResourceBitmap(int id, QPixmap& picture);
// A built-in icon, else a registered picture; a null icon for a number without one.
QIcon LoadResourceIcon(int id);
