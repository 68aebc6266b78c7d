#pragma once
// The keeper's forms: what the GUI half puts behind the core's hooks
// (common/uihooks.h) — the boxes, the form stack, the status window a keeper makes,
// the message loop and the program log's window — and centring a form on the screen.
#include <functional>

class QWidget;
namespace vcl {
class TForm;
}

// Installs the forms behind the core's hooks, and the disc rule behind every save
// dialog. Every program that links the GUI half
// runs it before main (keeper_forms_install.cpp); running it again does nothing.
void InstallCommonGui();

// The maker of a keeper's status window; unset makes the status window of the
// common unit (TFormSplash).
extern std::function<QWidget*()> MakeStatusWindow;

void CenterForm(vcl::TForm* form);
