#pragma once
// What the libraries of ostrel, mirel and lurven wait for from the program before
// anything else runs: the run-state lock that TOC reads take, the IDE position texts
// from the language file, the drive list as the settings and the disc model see it,
// and the keeper's log and drive list. A program installs it once in main(), before
// the common unit starts; the programs differ only in the log's banner.

// Installs every hook; running it again replaces the banner only.
void InstallProgramWiring(const char* logBanner);
// Takes every hook away again (the tests of one program after another).
void RemoveProgramWiring();
