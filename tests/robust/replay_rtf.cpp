// The RTF fuzz target's entry point, compiled into the test suite under its
// own name so that fuzz_replay_test.cpp replays inputs through it.
#define LLVMFuzzerTestOneInput FuzzReplayRtf
#include "../../fuzz/rtf_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
