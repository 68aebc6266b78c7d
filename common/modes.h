#pragma once
// The program-wide mode flags of ostrel, mirel and lurven. The start-up sets them
// from the command line and the settings; the development window switches them.
extern bool DevelopmentMode;
extern bool DebugMode;
extern bool CustomMode;
extern bool SpecialMode;
extern bool ExpertMode;
extern bool FormulateMode;
extern bool CipherProjectFileMode;
