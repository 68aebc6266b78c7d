// lurven, the suite's simple writer.
#include "lurven/startup.h"

int main(int argc, char** argv)
{
    return LurvenMain(argc, argv);
}
