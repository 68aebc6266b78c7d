// Writes the pictures the suite's programs show as their window icons into a folder
// as PNG files, which an installation's menu entries name:
//   program-icons FOLDER   ->   FOLDER/mirel.png, ostrel.png, lurven.png, pellix.png, trenco.png
#include "forms/resources.h"
#include "mirel/pictures.h"
#include "pellix/programicon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QString>

#include <cstdio>

namespace {

// The built-in pictures by number: ostrel's window picture, and the disc that the
// simple writer and the converter, which have none of their own, show.
constexpr int kOstrelPicture = 1464;
constexpr int kDiscPicture = 75;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: program-icons FOLDER\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    RegisterMirelPictures();
    QPixmap ostrel;
    LoadResourceBitmap(kOstrelPicture, ostrel);
    const struct {
        const char* name;
        QPixmap picture;
    } icons[] = {
        {"mirel", LoadResourceIcon(kMirelIcon).pixmap(32, 32)},
        {"ostrel", ostrel},
        {"lurven", LoadResourceIcon(kDiscPicture).pixmap(32, 32)},
        {"pellix", pellix::ProgramIcon().pixmap(32, 32)},
        {"trenco", LoadResourceIcon(kDiscPicture).pixmap(32, 32)},
    };
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const auto& icon : icons) {
        const QString path = folder + "/" + icon.name + ".png";
        if (icon.picture.isNull() || !icon.picture.save(path, "PNG")) {
            std::fprintf(stderr, "program-icons: cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
