// The RTF fuzz target's entry point, compiled into the test suite under its
// own name so that fuzz_replay_test.cpp replays inputs through it. The
// reader is Qt-free but its folder builds only with the desktop program, so
// its source comes along.
#define LLVMFuzzerTestOneInput FuzzReplayRtf
#include "../../fuzz/rtf_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#include "../../src/ui/menu/rtf.cpp"
