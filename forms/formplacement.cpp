/*
 * Saves window placements as 20-byte records and puts windows back where they were. On saving, the
 * form is read into a FormPlacement, encoded and written under the form's name. On restoring, the
 * record is decoded, applied, shifted by instance number and pulled back onto the screen; if there
 * is no usable record, a default is applied instead. The form's Name must therefore be set before
 * either call.
 */
#include "forms/formplacement.h"

#include "common/settings.h"
#include "common/signal.h"
#include "platform/byteorder.h"
#include "platform/vcl/form.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

bool IsFixedDialog(vcl::TBorderStyle style)
{
    return style == vcl::bsSingle || style == vcl::bsDialog || style == vcl::bsToolWindow;
}

bool Restore(const char* subkey, vcl::TForm* form)
{
    if (!form) return false;
    std::uint8_t data[FormPlacement::Size] = {};
    FormPlacement placement;
    // A record of any other length counts as missing.
    if (ReadSettingBinary(subkey, form->Name().c_str(), data, sizeof data) == FormPlacement::Size &&
        placement.Decode(data, FormPlacement::Size)) {
        placement.ApplyTo(form);
        // Instance 2 moves by 40 pixels, so its window does not cover that of instance 0. The
        // shift may push the window over the edge, hence KeepOnScreen afterwards.
        int offset = 20 * InstanceNumber;
        if (offset) form->Widget()->move(form->Left() + offset, form->Top() + offset);
        KeepOnScreen(form);
        return true;
    }
    // The default has a sizeable border, which never matches a fixed dialog, so ApplyTo centres
    // such a dialog at its own size.
    placement.FromForm(nullptr);
    placement.ApplyTo(form);
    return false;
}

bool Save(const char* subkey, vcl::TForm* form)
{
    if (!form || InstanceNumber != 0) return false;
    FormPlacement placement;
    placement.Read(form);
    auto bytes = placement.Encode();
    return WriteSettingBinary(subkey, form->Name().c_str(), bytes.data(), FormPlacement::Size);
}

} // namespace

void KeepOnScreen(vcl::TForm* form)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!form || !screen || form->WindowState() != vcl::wsNormal) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = form->frameGeometry();
    // QRect's right and bottom are the last pixels inside, hence the + 1. In an area 1920 wide
    // starting at 0, a frame 800 wide at 1500 moves to 1120. The outer max wins when the frame is
    // larger than the area, keeping the left and top edges in view.
    const int left = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (left != frame.left() || top != frame.top()) form->move(left, top);
}

int ScreenWidth()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int ScreenHeight()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

void FormPlacement::FromForm(vcl::TForm* form)
{
    if (form) {
        Read(form);
        return;
    }
    WindowState = vcl::wsNormal;
    BorderStyle = vcl::bsSizeable;
    // On a screen 1920 wide this gives a width of 1280 and a left edge of 320.
    Width = ScreenWidth() * 2 / 3;
    Height = ScreenHeight() * 2 / 3;
    Left = (ScreenWidth() - Width) / 2;
    Top = (ScreenHeight() - Height) / 2;
}

// Needs a form; both callers check for null first.
void FormPlacement::Read(vcl::TForm* form)
{
    WindowState = static_cast<std::uint8_t>(form->WindowState());
    BorderStyle = static_cast<std::uint8_t>(form->BorderStyle());
    Top = form->Top();
    Left = form->Left();
    Height = form->Height();
    Width = form->Width();
}

void FormPlacement::ApplyTo(vcl::TForm* form) const
{
    if (!form) return;
    // Without this, the form's own position setting could override the stored bounds when it is
    // shown.
    form->SetPosition(vcl::poDesigned);
    if (IsFixedDialog(form->BorderStyle())) {
        if (BorderStyle == form->BorderStyle())
            form->SetBounds(Left, Top, form->Width(), form->Height());
        else
            form->SetBounds((ScreenWidth() - form->Width()) / 2, (ScreenHeight() - form->Height()) / 2, form->Width(),
                            form->Height());
        return;
    }
    // The byte comes from stored data, so a value above the last known state falls back to normal.
    auto state = WindowState <= vcl::wsMaximized ? static_cast<vcl::TWindowState>(WindowState) : vcl::wsNormal;
    // Bounds first: moving or resizing a window drops its maximised state.
    if (state == vcl::wsNormal)
        form->SetBounds(Left, Top, std::min(Width, ScreenWidth()), std::min(Height, ScreenHeight()));
    else
        form->SetBounds(Left, Top, form->Width(), form->Height());
    form->SetWindowState(state);
}

std::array<std::uint8_t, FormPlacement::Size> FormPlacement::Encode() const
{
    // Zero-filled first, which also sets the reserved bytes 2 and 3. Decode must keep the same
    // order: top, left, height, width.
    std::array<std::uint8_t, Size> out{};
    out[0] = WindowState;
    out[1] = BorderStyle;
    platform::PutLe32(&out[4], static_cast<std::uint32_t>(Top));
    platform::PutLe32(&out[8], static_cast<std::uint32_t>(Left));
    platform::PutLe32(&out[12], static_cast<std::uint32_t>(Height));
    platform::PutLe32(&out[16], static_cast<std::uint32_t>(Width));
    return out;
}

bool FormPlacement::Decode(const std::uint8_t* data, int size)
{
    // On failure the fields keep their earlier values.
    if (!data || size != Size) return false;
    WindowState = data[0];
    BorderStyle = data[1];
    // Read as signed: a window left of or above the primary screen has negative coordinates.
    Top = platform::GetLeI32(data + 4);
    Left = platform::GetLeI32(data + 8);
    Height = platform::GetLeI32(data + 12);
    Width = platform::GetLeI32(data + 16);
    return true;
}

// A null subkey stands for the settings key itself.
bool SaveFormPlacement(vcl::TForm* form) { return Save(nullptr, form); }
bool SaveFormPlacementIn(const char* subkey, vcl::TForm* form) { return Save(subkey, form); }
bool RestoreFormPlacement(vcl::TForm* form) { return Restore(nullptr, form); }
bool RestoreFormPlacementIn(const char* subkey, vcl::TForm* form) { return Restore(subkey, form); }
