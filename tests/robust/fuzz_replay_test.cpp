// The fuzz targets' inputs replayed in the test suite: every seed of
// fuzz/corpus/<target> and every input that once made a target fail, kept
// under tests/data/robust/fuzz/<target>/ with a name saying what it broke,
// goes through the target's own entry point (its property checks
// included). A run that does not end normally names the input and how it
// ended. The inputs of a target run one after another in a child process,
// as libFuzzer runs them; after a failure the next child goes on with the
// next input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "robust/robust_support.h"

extern "C" {
int FuzzReplayXlsx(const std::uint8_t* data, std::size_t size);
int FuzzReplayXlsxParts(const std::uint8_t* data, std::size_t size);
int FuzzReplayNumberFormat(const std::uint8_t* data, std::size_t size);
int FuzzReplayKanma(const std::uint8_t* data, std::size_t size);
int FuzzReplayRules(const std::uint8_t* data, std::size_t size);
int FuzzReplayTips(const std::uint8_t* data, std::size_t size);
int FuzzReplayRtf(const std::uint8_t* data, std::size_t size);
int FuzzReplayXls(const std::uint8_t* data, std::size_t size);
}

namespace tally::robust {
namespace {

struct Target {
  const char* name;  // the folder of its inputs
  int (*entry)(const std::uint8_t*, std::size_t);
};

const Target kTargets[] = {
    {"xlsx", FuzzReplayXlsx},
    {"xlsx_parts", FuzzReplayXlsxParts},
    {"number_format", FuzzReplayNumberFormat},
    {"kanma", FuzzReplayKanma},
    {"rules", FuzzReplayRules},
    {"tips", FuzzReplayTips},
    {"rtf", FuzzReplayRtf},
    {"xls", FuzzReplayXls},
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

std::vector<fs::path> Inputs(const std::string& target) {
  std::vector<fs::path> files;
  for (const fs::path& dir : {fs::path(TALLYSCOPE_SOURCE_DIR) / "fuzz/corpus" / target,
                              fs::path(TALLYSCOPE_TEST_DATA) / "robust/fuzz" / target}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Ended(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

class FuzzReplay : public testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryInputPasses) {
  const Target& target = GetParam();
  const std::vector<fs::path> files = Inputs(target.name);
  ASSERT_FALSE(files.empty()) << "no inputs for " << target.name;
  std::size_t next = 0;
  while (next < files.size()) {
    Pipe progress;
    const pid_t pid = Fork([&]() -> int {
      progress.KeepWriteEnd();
      for (std::size_t i = next; i < files.size(); ++i) {
        progress.Write(static_cast<std::int64_t>(i));
        const std::string data = test::ReadFile(files[i]);
        target.entry(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
      }
      std::exit(0);  // as libFuzzer ends: the target's exit handlers run
    });
    progress.KeepReadEnd();
    std::int64_t running = -1;
    bool hangs = false;
    for (;;) {
      // Read ends at the end of the channel (the child exited) or after the
      // timeout: an input that runs two minutes does not finish.
      const auto asked = std::chrono::steady_clock::now();
      std::int64_t i = 0;
      if (progress.Read(i, 120000)) {
        running = i;
        continue;
      }
      hangs = std::chrono::steady_clock::now() - asked >= std::chrono::seconds(119);
      break;
    }
    if (hangs) kill(pid, SIGKILL);
    const int status = Wait(pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !hangs) break;
    ADD_FAILURE() << files[static_cast<std::size_t>(std::max<std::int64_t>(running, 0))] << ": "
                  << (hangs ? "does not finish" : Ended(status));
    next = static_cast<std::size_t>(running) + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tally::robust
