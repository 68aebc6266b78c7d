#pragma once
// The small helpers of the disc writing code that work on controls.
namespace vcl {
class TComboBox;
}

// Selects the last item whose text starts with a digit and reads as n.
bool SelectComboByNumber(vcl::TComboBox* combo, int n);
