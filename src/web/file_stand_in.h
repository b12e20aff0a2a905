#pragma once
// Nodes of the page's file system (emscripten's, in memory) that stand in
// for copies of their files held in the program's memory: such a node
// keeps none of its bytes, and whatever reads the file reads the copy.

#include <cstddef>
#include <cstdint>

namespace web {

/// Has the node of `path`, when it is file `inode`, a plain file of the
/// file system in memory with exactly the `size` bytes copied at `data`,
/// read them from there in place of its own, which it drops; writes to it,
/// and a change of its size, are refused. Whether it does.
bool makeStandIn(const char* path, std::uint64_t inode, const unsigned char* data,
                 std::size_t size);

/// The copy at `data` is about to go: a node that stands in for it and is
/// still there, or still open, gets its bytes back (when the memory for
/// them cannot be had, its reads fail). Nothing where none stands in.
void endStandIn(const unsigned char* data);

}  // namespace web
