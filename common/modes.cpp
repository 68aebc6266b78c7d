/*
 * Defines the program-wide mode flags, which all start switched off.
 */
#include "common/modes.h"

bool DevelopmentMode = false;
bool DebugMode = false;
bool CustomMode = false;
bool SpecialMode = false;
bool ExpertMode = false;
bool FormulateMode = false;
bool CipherProjectFileMode = false;
