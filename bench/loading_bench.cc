// Loading a configuration of 100, 1,000 and 10,000 message definitions (settings and message
// table, as start-up does) from a real file, with the INI store as it is, parsing the file
// once, beside the former store that read and parsed the whole file at every read; and
// checking one of 2,500, 5,000 and 10,000 definitions as --check does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/ini_store.h"
#include "config/profile_syntax.h"
#include "messages/message_table.h"
#include "platform/posix/posix_file_system.h"
#include "platform/sim/sim_platform.h"
#include "commands/config_check.h"
#include "program/settings.h"
#include "program/startup.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

// A configuration of `count` definitions: a template, keys and a reply for each, every
// tenth one a press with its release.
std::string Configuration(int count) {
  std::string ini =
      "[Settings]\r\nComPort=1\r\nContentionManagement=0\r\nInterMsgDelay=20\r\n"
      "IBusIdleTime=10\r\nUrgentReboot=M0\r\nAppForceForeground=M1\r\n[IBusIdsDefine]\r\n";
  for (int k = 0; k < count; ++k) ini += "M" + std::to_string(k) + "=" + std::to_string(k % 256) + "\r\n";
  char hex[8];
  for (int k = 0; k < count; ++k) {
    std::snprintf(hex, sizeof hex, "%04X", k & 0xFFFF);
    ini += "[ID:M" + std::to_string(k) + "]\r\nLabel=Message " + std::to_string(k) +
           "\r\nKeyboardMap={F5}\r\nMsgTemplate=5004" + hex + "01\r\nParse=True\r\n";
    ini += "ReplyMsgId=M" + std::to_string((k + 7) % count) + "\r\n";
    if (k % 10 == 0 && k + 1 < count) {
      ini += "ReleaseID=M" + std::to_string(k + 1) + "\r\nButtonState=True\r\n";
    }
  }
  return ini;
}

// The former store: every read opened, read and parsed the whole file.
class ReparsingStore : public ProfileStore {
 public:
  uint32_t GetString(const std::optional<std::string>& section,
                     const std::optional<std::string>& key, const std::string& defaultText,
                     std::string* buffer, uint32_t bufferSize, const std::string& path) override {
    std::optional<std::string> bytes = files_.ReadFile(path);
    ProfileRead result = ReadProfile(Parse(bytes ? *bytes : std::string()), section, key,
                                     AsCString(defaultText), bufferSize);
    if (buffer) buffer->assign(result.written, 0, result.count);
    return result.count;
  }
  int32_t WriteString(const std::string&, const std::optional<std::string>&,
                      const std::optional<std::string>&, const std::string&) override {
    return 0;
  }

 private:
  PosixFileSystem files_;
};

std::string WriteConfiguration(int count) {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("kelvane_loading_bench_" + std::to_string(::getpid()) + "_" +
                       std::to_string(count) + ".ini"))
                         .string();
  std::ofstream(path, std::ios::binary) << Configuration(count);
  return path;
}

// A main-window object on the simulated platform that reads its INI file through `store`.
struct FormOver {
  explicit FormOver(ProfileStore& store)
      : seams(sim.Seams()),
        form(Platform{seams.pump, seams.view, seams.serial, seams.windows, seams.keys,
                      seams.power, store, seams.process, seams.programs, seams.media}) {
    ConnectHandlers(form);
  }
  SimPlatform sim;
  Platform seams;
  Kelvane form;
};

void CountPerDefinition(benchmark::State& state, int count) {
  state.counters["definitions"] = count;
  state.counters["us_per_definition"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

template <typename Store>
void Load(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string path = WriteConfiguration(count);
  for (auto _ : state) {
    Store store;
    FormOver over(store);
    Kelvane& form = over.form;
    form.oIniFile.SetPath(path);
    LoadSettings(form);
    LoadIBusIds(form);
    benchmark::DoNotOptimize(form.table.IBusMsgs.data());
  }
  std::filesystem::remove(path);
  CountPerDefinition(state, count);
}

// The store as it is, over the real file system.
struct CachingStore : ProfileStore {
  PosixFileSystem files;
  IniFileStore store{files};
  uint32_t GetString(const std::optional<std::string>& section,
                     const std::optional<std::string>& key, const std::string& defaultText,
                     std::string* buffer, uint32_t bufferSize, const std::string& path) override {
    return store.GetString(section, key, defaultText, buffer, bufferSize, path);
  }
  int32_t WriteString(const std::string& section, const std::optional<std::string>& key,
                      const std::optional<std::string>& text, const std::string& path) override {
    return store.WriteString(section, key, text, path);
  }
};

void BM_LoadParsedOnce(benchmark::State& state) { Load<CachingStore>(state); }
void BM_LoadReparsingEveryRead(benchmark::State& state) { Load<ReparsingStore>(state); }

// --check: loading, the tables and the warnings. Every template begins with the same two
// bytes, as those of one device do, so every definition is a candidate for every other's frame.
void BM_Check(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string path = WriteConfiguration(count);
  for (auto _ : state) {
    CachingStore store;
    FormOver over(store);
    std::ostringstream out;
    CheckConfiguration(over.form, path, out);
    benchmark::DoNotOptimize(out.str().size());
  }
  std::filesystem::remove(path);
  CountPerDefinition(state, count);
}

BENCHMARK(BM_Check)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadParsedOnce)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The former way grows with the square of the size: 10,000 definitions would take an hour.
BENCHMARK(BM_LoadReparsingEveryRead)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace kelvane

BENCHMARK_MAIN();
