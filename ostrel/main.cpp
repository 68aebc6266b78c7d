// ostrel, the suite's CD writing program.
#include "ostrel/startup.h"

int main(int argc, char** argv)
{
    return OstrelMain(argc, argv);
}
