#pragma once
// Help commands are hidden when a form shows, as there is no help viewer; a form whose
// help command shows a text of its own keeps that command.
class QObject;

namespace vcl {

void KeepHelpCommand(QObject* command);

} // namespace vcl
