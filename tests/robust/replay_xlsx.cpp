// The xlsx fuzz target's entry point, compiled into the test suite
// under its own name so that fuzz_replay_test.cpp replays inputs through it.
#define LLVMFuzzerTestOneInput FuzzReplayXlsx
#include "../../fuzz/xlsx_fuzz.cpp"
