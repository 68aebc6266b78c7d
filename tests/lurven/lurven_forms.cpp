/*
 * Hands tests the main window through the global FormMain, so Start must have made the forms
 * first.
 */
#include "lurven/formmain.h"
#include "lurven_fixture.h"

namespace halverd::test {

TFormMain& LurvenTest::Main()
{
    return *FormMain;
}

} // namespace halverd::test
