#pragma once
// Icon files for the icon picker's tests: an icon file of several icons of 32 x 32,
// each of its own colour, made the way icon libraries are (one directory entry and
// one picture per icon).
#include "support/test_roots.h"

#include <QBuffer>
#include <QColor>
#include <QRgb>
#include <QImage>
#include <QImageWriter>

#include <string>
#include <vector>

namespace disc_form_test {

inline QRgb IconColour(int index) { return qRgb(index * 50 % 256, 255 - index * 40 % 256, 100); }

inline bool WriteIconLibrary(const std::string& hostPath, int count)
{
    std::vector<QByteArray> pictures;   // each a whole one-icon file
    for (int i = 0; i < count; ++i) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(IconColour(i));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!QImageWriter(&buffer, "ico").write(image)) return false;
        pictures.push_back(bytes);
    }
    // Header (6 bytes) and one 16-byte entry per icon, the pictures after them.
    auto le = [](std::string& out, unsigned value, int bytes) {
        for (int b = 0; b < bytes; ++b) out += static_cast<char>(value >> (8 * b) & 0xFF);
    };
    std::string file;
    le(file, 0, 2);
    le(file, 1, 2);
    le(file, static_cast<unsigned>(count), 2);
    unsigned offset = 6 + 16 * static_cast<unsigned>(count);
    std::string data;
    for (const QByteArray& picture : pictures) {
        const unsigned size = static_cast<unsigned>(picture.size()) - 22;
        file.append(picture.constData() + 6, 8);   // the entry up to its size field
        le(file, size, 4);
        le(file, offset, 4);
        data.append(picture.constData() + 22, size);
        offset += size;
    }
    return halverd::test::WriteFile(hostPath, file + data);
}

} // namespace disc_form_test
