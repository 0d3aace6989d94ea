// tfwrap-expand's entry: the command line in, the exit status out. Both
// builds of the tool call it, CMake's from tools/main.cpp and cargo's from
// tools/expand/src/main.rs; it never throws.
#pragma once

extern "C" int tfwrap_expand_main(int argc, char** argv);
