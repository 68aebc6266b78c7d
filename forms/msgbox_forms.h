#pragma once
// The program's message box as the forms show it, behind MsgBoxCaption (common/msgbox.h):
// the application's title for an empty caption, a question icon for a question
// without one, the icon's sound, the arrow cursor, the status window out of the way,
// ostrel's busy and idle announcements, and the top form of the stack as owner.

// The button pressed; the text is not empty.
int ShowMsgBoxForm(const char* caption, unsigned flags, const char* text);
