/*
 * Moves clipboard text between Qt's strings and the suite's std::string through FromQ and ToQ; an
 * empty text counts as no text at all.
 */
#include "platform/vcl/clipbrd.h"

#include "platform/vcl/text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vcl {

bool ClipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

std::string ClipboardText() { return FromQ(QGuiApplication::clipboard()->text()); }

void SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(ToQ(text)); }

} // namespace vcl
