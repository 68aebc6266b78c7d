/*
 * Marks an edit as a path box and sets its own text again so that it is shown under the mark.
 */
#include "platform/vcl/pathbox.h"

#include <QSignalBlocker>

namespace vcl {

void SetPathBox(TEdit* edit)
{
    // Read before the mark is set, because the mark changes how Text and SetText treat the name.
    const std::string name = edit->Text();
    edit->setProperty(kPathBoxProperty, true);
    QSignalBlocker quiet(edit);
    edit->SetText(name);
}

bool IsPathBox(const TEdit* edit) { return edit->property(kPathBoxProperty).toBool(); }

} // namespace vcl
