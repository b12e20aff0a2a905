// Reads every record of the AC.DAT in the directory it is given, as a search
// does, and prints how many there were; bench/peak_memory.sh runs it under
// /usr/bin/time to show that the reader's memory does not grow with the file.

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "datainput/input_file.h"
#include "platform/posix_file_system.h"
#include "runtime/errors.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_records DIRECTORY-HOLDING-AC.DAT\n");
    return 2;
  }
  std::filesystem::current_path(argv[1]);
  platform::PosixFileSystem files;
  datainput::FileTable table(files);
  long long records = 0;
  try {
    table.openForInput(values::Text("AC.DAT"), 1);
    values::Single code = 0;
    values::Text location;
    while (!table.atEndOfFile(1)) {
      table.readFields(1, code, location);
      ++records;
    }
    table.closeFile(1);
  } catch (const runtime::RunTimeError& error) {
    std::fprintf(stderr, "error %d: %s after %lld records\n", error.number(), error.what(),
                 records);
    return 1;
  }
  std::printf("%lld records\n", records);
  return 0;
}
