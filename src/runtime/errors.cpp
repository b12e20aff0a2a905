/*
 * Maps run-time error numbers to their message texts through one constant table, which both the
 * reports and the exception's what() go through. An exception carries only its number, and the
 * text is looked up on demand without allocating.
 */
#include "runtime/errors.h"

namespace runtime {

namespace {

struct Message {
  int number;
  std::string_view text;
};

// Keep each text a whole string literal, because what() passes its data() on as a C string. A
// number with no row here still works but reads as the unprintable text.
constexpr Message kMessages[] = {
    {kIllegalFunctionCall, "Illegal function call"},
    {kOverflow, "Overflow"},
    {kOutOfMemory, "Out of memory"},
    {kTypeMismatch, "Type mismatch"},
    {kOutOfStringSpace, "Out of string space"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
};

}  // namespace

std::string_view messageText(int number) noexcept {
  for (const auto& message : kMessages) {
    if (message.number == number) return message.text;
  }
  return kUnprintableText;
}

const char* RunTimeError::what() const noexcept {
  // Every message is a literal, so its view is NUL-terminated.
  return messageText(number_).data();
}

}  // namespace runtime
