// The keeper's picture loaders, disc icons and form centring.
#include "gui_fixture.h"

#include "common/keeper.h"
#include "forms/keeper_icons.h"
#include "forms/resources.h"
#include "platform/drives.h"
#include "platform/vcl/vcl.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <filesystem>

using halverd::test::FormTest;
using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

// Each picture in a test gets one of these plain colours, so a single pixel is enough to tell
// which picture was loaded.
const QRgb kColours[] = {qRgb(200, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 200)};

QImage Square(QRgb colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Appends the lowest byte first: the value 54 in 4 bytes becomes 36 00 00 00 in hex. Higher bytes
// of a value too large for the count are dropped, and the count must not pass 4, since a shift by
// 32 bits is undefined.
void PutLE(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An icon file with one 16 x 16 image per colour, each stored as PNG.
std::string IconFile(const std::vector<QRgb>& colours)
{
    std::vector<QByteArray> images;
    for (QRgb colour : colours) {
        QByteArray png;
        QBuffer buffer(&png);
        // The buffer must be open for writing before the image is saved; the encoded bytes then
        // land directly in the array it wraps.
        buffer.open(QIODevice::WriteOnly);
        Square(colour).save(&buffer, "PNG");
        images.push_back(png);
    }
    std::string out;
    // The header is a reserved zero, the type 1 for icons and the number of images, each two bytes
    // wide.
    PutLE(out, 0, 2);
    PutLE(out, 1, 2);
    PutLE(out, static_cast<std::uint32_t>(images.size()), 2);
    // Image data starts behind the 6-byte header and one 16-byte entry per image. With three
    // images the first one lies at 6 + 48 = 54, and each later one follows by the size of the one
    // before.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const QByteArray& png : images) {
        out += static_cast<char>(16);
        out += static_cast<char>(16);
        // These two zero bytes, palette size and reserved, have to be appended as characters; a
        // "\0" literal would append nothing and shift the rest of the entry.
        out += '\0';
        out += '\0';
        PutLE(out, 1, 2);
        PutLE(out, 32, 2);
        PutLE(out, static_cast<std::uint32_t>(png.size()), 4);
        PutLE(out, offset, 4);
        offset += static_cast<std::uint32_t>(png.size());
    }
    // The data must follow in the order of the entries, because the offsets above were added up in
    // that order.
    for (const QByteArray& png : images) out.append(png.constData(), static_cast<std::size_t>(png.size()));
    return out;
}

// The alpha bits are forced to opaque so that the result compares equal to a qRgb value, which is
// opaque too. The image must not be null, as it would have no centre pixel to read.
QRgb CentreColour(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000u; }

// A disc in drive D: whose root is a folder of the test, with the root's first
// ".ICO" file read from that folder as the disc's file system would give it.
class DiscDrive : public RVKeeperDrive {
public:
    // The drive letter is registered for the life of this object, so a test must not hold two of
    // these at once.
    explicit DiscDrive(const std::string& root) : root_(root) { platform::SetDrive('D', platform::DRIVE_CDROM, root); }
    ~DiscDrive() override { platform::RemoveDrive('D'); }
    char DriveLetter() const override { return 'D'; }
    bool ReadRootIconFile(std::string& bytes, std::size_t max) override
    {
        // An empty name stands for a disc without an icon file in its root; the caller's bytes are
        // then left untouched.
        if (rootIcon.empty()) return false;
        // A file longer than the limit is cut to its first max bytes and still counts as read.
        bytes = ReadFile(root_ + "/" + rootIcon).substr(0, max);
        return true;
    }
    std::string rootIcon;

private:
    std::string root_;
};

// The order of the members matters: the disc path is built from the roots, and the drive takes
// that path, so the roots must be constructed first and the drive last. Destruction runs the other
// way, which removes the drive while its folder is still there.
struct DiscIcons : ::testing::Test {
    TestRoots roots;
    FormTest t;
    std::string disc = roots.scratch() + "/disc";
    // The code under test is given this Windows path; Target() reads the same file through its
    // host path below the machine folder.
    std::string target = "C:\\out\\disc.ico";
    DiscDrive drive{disc};

    // The placeholder file is there to make the output folder exist before an extraction writes
    // into it.
    void SetUp() override { ASSERT_TRUE(WriteFile(roots.machine() + "/c/out/.keep", "")); }
    QImage Target() { return QImage(QString::fromStdString(roots.machine() + "/c/out/disc.ico")); }
};

TEST_F(DiscIcons, AutorunIconWithAnIndex)
{
    // The index counts from zero, so 2 picks the third image of the file, the blue one.
    ASSERT_TRUE(WriteFile(disc + "/autorun.inf", "[autorun]\r\nopen=setup.exe\r\nicon=setup.ico,2\r\n"));
    ASSERT_TRUE(WriteFile(disc + "/setup.ico", IconFile({kColours[0], kColours[1], kColours[2]})));
    ASSERT_TRUE(ExtractDiscIcon(target.c_str(), &drive));
    ASSERT_FALSE(Target().isNull());
    EXPECT_EQ(CentreColour(Target()), kColours[2]);
}

TEST_F(DiscIcons, WithoutAutorunTheRootIconFileIsCopied)
{
    const std::string bytes = IconFile({kColours[1]});
    ASSERT_TRUE(WriteFile(disc + "/DISC.ICO", bytes));
    drive.rootIcon = "DISC.ICO";
    ASSERT_TRUE(ExtractDiscIcon(target.c_str(), &drive));
    // Comparing the bytes, not just a colour, shows that the file is copied as it is and not
    // encoded again.
    EXPECT_EQ(ReadFile(roots.machine() + "/c/out/disc.ico"), bytes);
}

TEST_F(DiscIcons, AnAutorunNameOutsideTheDiscIsNotFollowed)
{
    // The file really exists one level above the disc folder, so the name is refused for where it
    // leads and not because nothing is there. Red in the result would mean it was followed; green
    // means the root icon file was used instead.
    ASSERT_TRUE(WriteFile(roots.scratch() + "/outside.ico", IconFile({kColours[0]})));
    ASSERT_TRUE(WriteFile(disc + "/autorun.inf", "[autorun]\r\nicon=..\\outside.ico\r\n"));
    ASSERT_TRUE(WriteFile(disc + "/DISC.ICO", IconFile({kColours[1]})));
    drive.rootIcon = "DISC.ICO";
    ASSERT_TRUE(ExtractDiscIcon(target.c_str(), &drive));
    EXPECT_EQ(CentreColour(Target()), kColours[1]);
}

TEST_F(DiscIcons, NothingToExtract)
{
    // Both sources fail here: the named file does not exist and the drive has no root icon file.
    ASSERT_TRUE(WriteFile(disc + "/autorun.inf", "[autorun]\r\nicon=missing.ico\r\n"));
    EXPECT_FALSE(ExtractDiscIcon(target.c_str(), &drive));
    EXPECT_FALSE(ExtractDiscIcon(target.c_str(), nullptr));
    vcl::TImage image(nullptr);
    EXPECT_FALSE(LoadDiscIcon(&image, &drive));
    EXPECT_TRUE(image.Empty());
}

TEST_F(DiscIcons, LoadDiscIconLeavesNoTemporaryFile)
{
    // A leading backslash counts from the root of the disc, so this name leads to art/disc.ico in
    // the disc folder.
    ASSERT_TRUE(WriteFile(disc + "/autorun.inf", "[autorun]\r\nicon=\\art\\disc.ico\r\n"));
    ASSERT_TRUE(WriteFile(disc + "/art/disc.ico", IconFile({kColours[0]})));
    vcl::TImage image(nullptr);
    ASSERT_TRUE(LoadDiscIcon(&image, &drive));
    EXPECT_EQ(CentreColour(image.pixmap().toImage()), kColours[0]);
    // The folder has to exist for the next check to mean something: it shows that the temporary
    // place was set up, and that only the file is gone.
    EXPECT_TRUE(std::filesystem::is_directory(roots.home() + "/temp"));
    EXPECT_FALSE(std::filesystem::exists(roots.home() + "/temp/$KAVRIN$.ICO"));
}

TEST(ResourcePictures, BitmapsFallBackToIconsAndThenTheApplicationIcon)
{
    FormTest t;
    vcl::TImage image(nullptr);
    ASSERT_TRUE(LoadResourceBitmap(&image, 1464));
    EXPECT_EQ(image.pixmap().size(), QSize(96, 64));
    vcl::TImage icon(nullptr);
    EXPECT_TRUE(LoadResourceBitmap(&icon, 75));   // an icon resource only
    EXPECT_FALSE(icon.Empty());

    vcl::Application->SetIcon(QIcon(QPixmap::fromImage(Square(kColours[1]))));
    vcl::TImage none(nullptr);
    EXPECT_FALSE(LoadResourceBitmap(&none, 5));
    // A failed load still fills an empty image with the application icon, although the result is
    // false. The image below already holds a picture and keeps it.
    EXPECT_EQ(CentreColour(none.pixmap().toImage()), kColours[1]);
    EXPECT_FALSE(LoadResourceBitmap(&image, 5));
    EXPECT_EQ(image.pixmap().size(), QSize(96, 64));   // what it held stays
    EXPECT_FALSE(LoadResourceBitmap(nullptr, 1464));
    // The icon belongs to the one Application object, so it is emptied again before other tests
    // run.
    vcl::Application->SetIcon(QIcon());
}

TEST(ResourcePictures, IconsFoundRegisteredOrTheApplicationIcon)
{
    FormTest t;
    QIcon icon;
    EXPECT_TRUE(LoadResourceIcon(&icon, 76));
    EXPECT_FALSE(icon.isNull());

    RegisterResourceBitmap(4242, QPixmap::fromImage(Square(kColours[2])));
    QIcon registered;
    EXPECT_TRUE(LoadResourceIcon(&registered, 4242));
    EXPECT_EQ(CentreColour(registered.pixmap(16, 16).toImage()), kColours[2]);
    ForgetResources();

    vcl::Application->SetIcon(QIcon(QPixmap::fromImage(Square(kColours[0]))));
    QIcon empty;
    EXPECT_FALSE(LoadResourceIcon(&empty, 5));
    EXPECT_EQ(CentreColour(empty.pixmap(16, 16).toImage()), kColours[0]);
    // This icon holds a picture before the failed load, so it must stay blue and not turn into the
    // red application icon.
    QIcon kept(QPixmap::fromImage(Square(kColours[2])));
    EXPECT_FALSE(LoadResourceIcon(&kept, 5));
    EXPECT_EQ(CentreColour(kept.pixmap(16, 16).toImage()), kColours[2]);
    vcl::Application->SetIcon(QIcon());
}

// Bitmap 9001 of the tests is a strip of four 16 x 16 glyphs: red, grey, blue, green.
TEST(ButtonGlyph, CountGivenOrFromTheButtonWidth)
{
    FormTest t;
    vcl::TForm form;
    // A given count of 0 asks for one worked out from the width. The expected values equal the
    // 64-pixel strip divided by the width and rounded up: 64 / 20 = 3.2 gives 4, and 64 / 30 = 2.1
    // gives 3. A width of 0 gives 1, and a count that is given wins over the width.
    struct Case { int width, given, count; } cases[] = {
        {16, 0, 4}, {20, 0, 4}, {30, 0, 3}, {64, 0, 1}, {100, 0, 1}, {0, 0, 1}, {30, 2, 2}, {30, 4, 4},
    };
    for (const Case& c : cases) {
        auto* button = new vcl::TSpeedButton(form.ClientArea(), "SpdBtnTest");
        // The width must be set before the glyph is loaded, because the count is derived from it.
        button->setFixedWidth(c.width);
        ASSERT_TRUE(LoadButtonGlyph(button, 9001, c.given)) << c.width;
        EXPECT_EQ(button->property("NumGlyphs").toInt(), c.count) << c.width << " " << c.given;
        delete button;
    }
    // Declared after the form, so it is destroyed first. The other way round, its Qt parent would
    // try to delete an object on the stack.
    vcl::TSpeedButton button(form.ClientArea(), "SpdBtnOpen");
    ASSERT_TRUE(LoadButtonGlyph(&button, 9001, 4));
    const QImage up = button.icon().pixmap(16, 16).toImage();
    // The disabled picture comes from the second glyph of the strip, the grey one, not from a
    // greyed copy of the first.
    const QImage disabled = button.icon().pixmap(16, 16, QIcon::Disabled).toImage();
    EXPECT_EQ(CentreColour(up), qRgb(200, 60, 60));
    EXPECT_EQ(CentreColour(disabled), qRgb(150, 150, 150));
    EXPECT_FALSE(LoadButtonGlyph(&button, 5, 0));
    EXPECT_FALSE(LoadButtonGlyph(nullptr, 9001, 0));
}

} // namespace
