// Records per second and megabytes per second of the record reader: every
// record of a generated 1,000,000-record AC.DAT read with readFields, as a
// search reads it. Make the file first:
//
//   python3 bench/make_synthetic_data.py --records 1000000 /tmp/zonedex-bench-1m/AC.DAT
//
// ZONEDEX_BENCH_DIR names another directory that holds an AC.DAT.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "datainput/file_system.h"
#include "datainput/input_file.h"
#include "platform/posix_file_system.h"
#include "values/upper_text_search.h"

namespace {

std::filesystem::path dataDirectory() {
  const char* named = std::getenv("ZONEDEX_BENCH_DIR");
  return named != nullptr ? named : "/tmp/zonedex-bench-1m";
}

/// Makes the data directory current; false (and the benchmark skipped) when
/// it holds no AC.DAT.
bool enterDataDirectory(benchmark::State& state) {
  const auto directory = dataDirectory();
  if (!std::filesystem::exists(directory / "AC.DAT")) {
    state.SkipWithError(("no " + (directory / "AC.DAT").string() +
                         ": run bench/make_synthetic_data.py --records 1000000 first")
                            .c_str());
    return false;
  }
  std::filesystem::current_path(directory);
  return true;
}

/// The file's bytes, served from memory: the reader's cost without the
/// kernel's.
class MemoryFiles final : public datainput::FileSystem {
 public:
  explicit MemoryFiles(std::string bytes) : bytes_(std::move(bytes)) {}
  std::unique_ptr<datainput::ByteSource> openForReading(std::string_view) override {
    return std::make_unique<Source>(bytes_);
  }

 private:
  class Source final : public datainput::ByteSource {
   public:
    explicit Source(const std::string& bytes) : bytes_(bytes) {}
    std::size_t read(unsigned char* buffer, std::size_t size) override {
      const std::size_t n = std::min(size, bytes_.size() - position_);
      std::memcpy(buffer, bytes_.data() + position_, n);
      position_ += n;
      return n;
    }

   private:
    const std::string& bytes_;
    std::size_t position_ = 0;
  };
  std::string bytes_;
};

/// Reads every record of AC.DAT as file 1; returns how many there were.
std::int64_t readAllRecords(datainput::FileTable& table) {
  table.openForInput(values::Text("AC.DAT"), 1);
  std::int64_t records = 0;
  values::Single code = 0;
  values::Text location;
  while (!table.atEndOfFile(1)) {
    table.readFields(1, code, location);
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(location);
    ++records;
  }
  table.closeFile(1);
  return records;
}

/// Reads every record as the location search does, looking for `key` (in
/// capitals) in each location; returns how many locations hold it.
std::int64_t searchAllLocations(datainput::FileTable& table, const values::Text& key) {
  const values::UpperTextSearch search(key);
  table.openForInput(values::Text("AC.DAT"), 1);
  std::int64_t found = 0;
  values::Single code = 0;
  values::Text location;
  while (!table.atEndOfFile(1)) {
    table.readFields(1, code, location);
    if (search.findIn(location) != 0) ++found;
  }
  table.closeFile(1);
  return found;
}

void report(benchmark::State& state, std::int64_t records, std::int64_t bytes) {
  const auto runs = static_cast<std::int64_t>(state.iterations());
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records * runs), benchmark::Counter::kIsRate);
  state.counters["records"] = static_cast<double>(records);
  state.SetBytesProcessed(bytes * runs);
}

// The whole data file, for the runs that read it from memory.
std::string dataFileBytes() {
  std::ifstream in("AC.DAT", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_ReadRecordsFromDisk(benchmark::State& state) {
  if (!enterDataDirectory(state)) return;
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size("AC.DAT"));
  platform::PosixFileSystem files;
  datainput::FileTable table(files);
  std::int64_t records = 0;
  for (auto _ : state) records = readAllRecords(table);
  report(state, records, bytes);
}
BENCHMARK(BM_ReadRecordsFromDisk)->Unit(benchmark::kMillisecond);

void BM_ReadRecordsFromMemory(benchmark::State& state) {
  if (!enterDataDirectory(state)) return;
  std::string bytes = dataFileBytes();
  const auto size = static_cast<std::int64_t>(bytes.size());
  MemoryFiles files(std::move(bytes));
  datainput::FileTable table(files);
  std::int64_t records = 0;
  for (auto _ : state) records = readAllRecords(table);
  report(state, records, size);
}
BENCHMARK(BM_ReadRecordsFromMemory)->Unit(benchmark::kMillisecond);

void BM_SearchLocationsFromMemory(benchmark::State& state) {
  if (!enterDataDirectory(state)) return;
  std::string bytes = dataFileBytes();
  const auto size = static_cast<std::int64_t>(bytes.size());
  MemoryFiles files(std::move(bytes));
  datainput::FileTable table(files);
  std::int64_t found = 0;
  for (auto _ : state) found = searchAllLocations(table, values::Text("MANHATTAN"));
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(size * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SearchLocationsFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
