// Backup store benchmarks.
//
//   Save/1MB, Save/20MB   backup_file of a changed file whose store index
//                         already holds 100,000 lines of other files (the
//                         "same" test must look through all of them), with
//                         every fsync a real save does.
//   SameSkip/20MB         backup_file of an unchanged 20 MB file (hash + scan).
//   List/100000           backup_list over 100,000 existing copies, limit 300.
//
// Run: build/bin/zvx_backup_bench [--benchmark_filter=...]
// The store lives in $TMPDIR (default /tmp); point TMPDIR at the disk you
// want to measure.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "backup/commands.h"
#include "backup/writer.h"
#include "core/app_data.h"
#include "core/fs.h"

namespace {

namespace fs = std::filesystem;
constexpr int kIndexLines = 100000;

struct Scratch {
  std::string root, store;
  Scratch() {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvx-backup-bench-XXXXXX";
    if (!mkdtemp(templ.data())) abort();
    root = templ;
    setenv("APPDATA", (root + "/appdata").c_str(), 1);
    setenv("COMPUTERNAME", "PC1", 1);
    setenv("USERNAME", "bench", 1);
    store = zvx::app_data_dir() + "/backup";
    fs::create_directories(store);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // An index of n lines of other files; with copies, each line's copy exists.
  void fill(int n, bool copies) {
    std::ofstream idx(store + "/index.jsonl", std::ios::binary);
    for (int i = 0; i < n; ++i) {
      const std::string day = "2024" + std::to_string(1001 + i / 10000);
      const std::string name = std::to_string(100000 + i) + "_doc.html";
      zvx::Json line = {{"file", day + "\\" + name}, {"h", "0123456789abcdef"}, {"name", "doc.html"},
                        {"reason", "save"}, {"size", 1234}, {"src", "/home/user/docs/d" + std::to_string(i) + ".html"},
                        {"t", 1700000000000LL + i}};
      idx << line.dump() << '\n';
      if (copies) {
        fs::create_directories(store + "/" + day);
        std::ofstream(store + "/" + day + "/" + name) << "x";
      }
    }
  }
};

void BM_Save(benchmark::State& state) {
  Scratch s;
  s.fill(kIndexLines, false);
  const std::string doc = s.root + "/doc.html";
  std::string content(static_cast<std::size_t>(state.range(0)) << 20, 'a');
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    content.replace(0, 20, std::to_string(1000000000000000000LL + n++));  // changed each time
    std::ofstream(doc, std::ios::binary | std::ios::trunc) << content;
    state.ResumeTiming();
    auto r = zvx::backup::backup_document(zvx::real_fs(), doc, "save");
    if (!r.ok() || (*r)["saved"] != true) state.SkipWithError("backup failed");
  }
  state.SetLabel(std::to_string(kIndexLines) + " index lines");
}
BENCHMARK(BM_Save)->Name("Save/MB")->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SameSkip(benchmark::State& state) {
  Scratch s;
  s.fill(kIndexLines, false);
  const std::string doc = s.root + "/doc.html";
  std::ofstream(doc, std::ios::binary) << std::string(static_cast<std::size_t>(state.range(0)) << 20, 'a');
  (void)zvx::backup::backup_document(zvx::real_fs(), doc, "save");
  for (auto _ : state) {
    auto r = zvx::backup::backup_document(zvx::real_fs(), doc, "save");
    if (!r.ok() || (*r)["reason"] != "same") state.SkipWithError("expected same");
  }
}
BENCHMARK(BM_SameSkip)->Name("SameSkip/MB")->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_List(benchmark::State& state) {
  Scratch s;
  s.fill(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    zvx::Json r = zvx::backup::backup_list_with(300);
    if (r["count"] != state.range(0)) state.SkipWithError("wrong count");
  }
}
BENCHMARK(BM_List)->Name("List/backups")->Arg(kIndexLines)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
