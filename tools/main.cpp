// The program entry of the CMake build of tfwrap-expand; the cargo package
// (tools/expand) has its own in Rust and leaves this file out.
#include "tools/tfwrap_expand.h"

int main(int argc, char** argv) { return tfwrap_expand_main(argc, argv); }
