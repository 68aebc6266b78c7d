#pragma once
// The programs' pictures by resource number. A program registers the pictures it
// carries at start; a number without a picture loads nothing.
#include <QIcon>
#include <QPixmap>

void RegisterResourceBitmap(int id, const QPixmap& picture);
void ForgetResources();
// False (and picture unchanged) for a number without a picture.
bool LoadResourceBitmap(int id, QPixmap& picture);
// A null icon for a number without a picture.
QIcon LoadResourceIcon(int id);
