#pragma once
// A window's placement as the settings store keeps it: a 20-byte binary value named
// after the form, in the settings key or a subkey. Forms restore it when they are
// created and store it when they are destroyed.
#include <array>
#include <cstdint>

namespace vcl {
class TForm;
}

struct FormPlacement {
    enum : int { Size = 20 };

    std::uint8_t WindowState = 0;   // 0 normal, 1 minimised, 2 maximised
    std::uint8_t BorderStyle = 2;   // the forms layer's TBorderStyle
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::int32_t Height = 0;
    std::int32_t Width = 0;

    // The form's placement, or without a form the default: normal, sizeable, two
    // thirds of the screen, centred.
    void FromForm(vcl::TForm* form);
    void Read(vcl::TForm* form);
    // A fixed-size dialog keeps its size: it is placed when the stored border style is
    // its own, else centred. Other forms take state and place, and in the normal state
    // a size no larger than the screen.
    void ApplyTo(vcl::TForm* form) const;

    // Field by field, little-endian (bytes 2 and 3 are reserved, written 0).
    std::array<std::uint8_t, Size> Encode() const;
    bool Decode(const std::uint8_t* data, int size);
};

// Nothing is stored by an ostrel instance other than 0.
bool SaveFormPlacement(vcl::TForm* form);
bool SaveFormPlacementIn(const char* subkey, vcl::TForm* form);
// True when a stored placement was applied (moved 20 pixels right and down per
// instance number); otherwise the default placement is applied.
bool RestoreFormPlacement(vcl::TForm* form);
bool RestoreFormPlacementIn(const char* subkey, vcl::TForm* form);

// Moves a window in the normal state back into the screen's usable area (without
// the taskbar), its title bar first: a window never sits where it cannot be grabbed.
void KeepOnScreen(vcl::TForm* form);

// The primary screen's size.
int ScreenWidth();
int ScreenHeight();
