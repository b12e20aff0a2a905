#pragma once
// The browser platform: the screen model drawn on the page's terminal
// widget, the keys that widget reports, and the files of the page's own
// file system (the shipped AC.DAT, or the one the user opened).

#include <cstdint>
#include <memory>

#include "console/byte_sink.h"
#include "console/devices.h"
#include "datainput/file_system.h"

namespace web {

/// The folder of the page's file system that holds AC.DAT; the program
/// runs in it.
inline constexpr const char* kDataFolder = "/zonedex";

class PagePlatform {
 public:
  /// The widget is the console: both standard streams are the terminal.
  PagePlatform();
  ~PagePlatform();
  PagePlatform(const PagePlatform&) = delete;
  PagePlatform& operator=(const PagePlatform&) = delete;

  console::KeySource& keys();
  console::Display& display();
  /// Standard output as a stream; never used, output being the console.
  console::ByteSink& output();
  datainput::FileSystem& files();
  /// The first group of the fatal report's code location.
  static std::uint16_t codeSegment() noexcept;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace web
