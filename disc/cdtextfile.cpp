#include "disc/cdtext.h"

// The CD-TEXT file goes through the INI layer once that is in place.
bool CDTEXT::SaveToFile(const char*) const
{
    return false;
}

bool CDTEXT::LoadFromFile(const char*)
{
    return false;
}
