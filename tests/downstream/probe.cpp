// One header as a consumer spells it (CORVELLE_PROBE_HEADER, e.g. "vibe_checks.h"): run.sh
// compiles this against each way of taking the library in, and expects an internal header to be
// out of reach and a public one to compile.
#include CORVELLE_PROBE_HEADER

int main() { return 0; }
