#pragma once
// Windows that other programs find, and messages between programs. A window here is
// an endpoint, not a widget: a program registers (class, title), others find it
// with FindWindow and post or send (msg, wParam, lParam) to it. Handles are numbers
// valid in every process of the user, as window handles are on Windows.
//
// The receiving program's event loop watches MessageQueueFd() (a QSocketNotifier
// will do) and calls DispatchPendingMessages(), which runs each window's procedure
// on the calling thread. Only programs of the same user reach each other.
#include "platform/kernelobj.h"
#include "platform/winerror.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

using HWND = struct WindowHandle__*;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

enum : UINT {
    WM_NULL = 0x0000,
    WM_CLOSE = 0x0010,
    WM_QUERYENDSESSION = 0x0011,
    WM_QUIT = 0x0012,
    WM_SHOWWINDOW = 0x0018,
    WM_USER = 0x0400,
};

// A window procedure; its result answers SendMessage and is dropped for posts.
using WindowProc = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Registers a window of this process; null (with the reason in GetLastError) on failure.
HWND CreateWindowEndpoint(const std::string& className, const std::string& title, WindowProc proc);
// Removes a window of this process; messages still queued for it are dropped.
bool DestroyWindow(HWND hwnd);
bool SetWindowText(HWND hwnd, const std::string& title);

// The newest live window whose class and title match, ignoring case; a null or
// empty class or title matches any. Endpoints of programs that died are removed.
HWND FindWindow(const char* className, const char* title);
// Every live window, newest first, until the callback returns false (then false).
bool EnumWindows(const std::function<bool(HWND)>& callback);
bool IsWindow(HWND hwnd);
// Copies the title into buffer (size bytes with the terminating zero, truncating);
// the length copied, or 0 with ERROR_INVALID_WINDOW_HANDLE.
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetClassName(HWND hwnd, char* buffer, int size);
// The process that registered the window, or 0.
DWORD GetWindowProcessId(HWND hwnd);

// Queues a message for the window and returns at once: false with
// ERROR_INVALID_WINDOW_HANDLE when the window is gone, ERROR_NOT_ENOUGH_QUOTA when its
// queue stays full.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Waits for the window procedure's result: false with ERROR_TIMEOUT after timeoutMs
// (INFINITE waits while the receiver lives). A window of this process is called
// directly on the calling thread.
bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                        LRESULT* result);

// The receive side of this process's windows: a descriptor that is readable while a
// message waits, the call that dispatches what waits now (the count; never blocks),
// and a wait for the next message (false after timeoutMs).
int MessageQueueFd();
int DispatchPendingMessages();
bool WaitMessage(DWORD timeoutMs);

} // namespace platform
