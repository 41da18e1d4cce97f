// The .xls fuzz target's entry point, compiled into the test suite under its
// own name so that fuzz_replay_test.cpp replays inputs through it, with the
// tests' container writer it wraps bare streams in.
#define LLVMFuzzerTestOneInput FuzzReplayXls
#include "../../fuzz/xls_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#include "../legacy/xls_writer.cpp"
