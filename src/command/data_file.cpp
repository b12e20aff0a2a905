#include "command/data_file.h"

#include <utility>

#include "runtime/errors.h"

namespace command {

namespace {

constexpr std::string_view kDataFileName = "AC.DAT";

}  // namespace

DataFileSystem::DataFileSystem(datainput::FileSystem& files, std::optional<std::string> namedFile,
                               InstalledFile installedFile)
    : files_(files),
      namedFile_(std::move(namedFile)),
      installedFile_(std::move(installedFile)),
      lastTried_(kDataFileName) {
  if (namedFile_) lastTried_ = *namedFile_;
}

std::unique_ptr<datainput::ByteSource> DataFileSystem::openForReading(std::string_view name) {
  if (name != kDataFileName) return files_.openForReading(name);
  if (namedFile_) {
    lastTried_ = *namedFile_;
    // A name without a folder would be looked up without regard to case;
    // the named file is that file alone.
    const bool hasFolder = namedFile_->find('/') != std::string::npos;
    return files_.openForReading(hasFolder ? *namedFile_ : "./" + *namedFile_);
  }
  lastTried_ = kDataFileName;
  try {
    return files_.openForReading(name);
  } catch (const runtime::RunTimeError& error) {
    if (error.number() != runtime::kFileNotFound || !installedFile_) throw;
    const std::optional<std::string> installed = installedFile_();
    if (!installed) throw;
    try {
      auto source = files_.openForReading(*installed);
      lastTried_ = *installed;
      return source;
    } catch (const runtime::RunTimeError& installedError) {
      // Missing there too: the current directory's AC.DAT is the one missing.
      if (installedError.number() == runtime::kFileNotFound ||
          installedError.number() == runtime::kPathNotFound) {
        throw error;
      }
      lastTried_ = *installed;
      throw;
    }
  }
}

}  // namespace command
