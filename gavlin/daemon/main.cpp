// gavlin: the virtual drive adapter in its 9x form, served as morvid is.
#include "gavlin/gavlin.h"
#include "morvid/daemon_run.h"

int main() { return morvid::RunAdapterDaemon({"gavlin", gavlin::DriverEntry, gavlin::GavlinServe, gavlin::GavlinUnload}); }
