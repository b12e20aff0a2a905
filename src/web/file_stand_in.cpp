#include "web/file_stand_in.h"

#include <emscripten.h>

namespace {

// The nodes that stand in for copies, by the copy's place in memory, are
// in Module.zonedexStandIns: each reads its file's bytes out of the
// program's memory, from the copy, and keeps the count of its open files.
// The bodies are JavaScript (the whole file is left as it is written: the
// formatter takes their braces for C++'s).
// clang-format off

// Returns 1 when the node of `path` is the file `inode` of `size` bytes, a
// plain file of the file system in memory, and now stands in for the copy
// at `data`.
EM_JS(int, zonedexStandIn, (const char* path, double inode, const unsigned char* data,
                            double size), {
  let node;
  try {
    node = FS.lookupPath(UTF8ToString(path), { follow: true }).node;
  } catch (error) {
    return 0;
  }
  const plain = MEMFS.ops_table.file;
  if (node.id !== inode || !FS.isFile(node.mode) || node.usedBytes !== size ||
      node.stream_ops !== plain.stream || node.node_ops !== plain.node) {
    return 0;
  }
  if (!Module.zonedexStandIns) Module.zonedexStandIns = new Map();
  const standIn = { node, data, size, opens: 0, bytes: null, lost: false };
  const refused = () => {
    throw new FS.ErrnoError(63);
  };
  node.stream_ops = Object.assign({}, plain.stream, {
    open: () => {
      standIn.opens += 1;
    },
    close: () => {
      standIn.opens -= 1;
    },
    read: (stream, buffer, offset, length, position) => {
      const count = Math.min(standIn.size - position, length);
      if (count <= 0) return 0;
      if (standIn.lost) throw new FS.ErrnoError(29);
      const from = standIn.bytes !== null ? standIn.bytes : HEAPU8.subarray(standIn.data, standIn.data + standIn.size);
      new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.length).set(from.subarray(position, position + count), offset);
      return count;
    },
    write: refused,
    allocate: refused,
    mmap: refused,
    msync: refused,
  });
  node.node_ops = Object.assign({}, plain.node, {
    setattr: (node, attr) => {
      if (attr.size !== undefined && attr.size !== null) refused();
      plain.node.setattr(node, attr);
    },
  });
  node.contents = null;
  Module.zonedexStandIns.set(data, standIn);
  return 1;
});

// The copy at `data` is about to go: a node that still stands in for it, or
// is still open, gets its own bytes back (when the memory for them cannot
// be had, its reads fail).
EM_JS(void, zonedexEndStandIn, (const unsigned char* data), {
  const standIns = Module.zonedexStandIns;
  const standIn = standIns && standIns.get(data);
  if (!standIn) return;
  standIns.delete(data);
  const node = standIn.node;
  let linked = false;
  try {
    linked = FS.lookupNode(node.parent, node.name) === node;
  } catch (error) {
    linked = false;
  }
  if (!linked && standIn.opens === 0) return;
  try {
    standIn.bytes = HEAPU8.slice(standIn.data, standIn.data + standIn.size);
  } catch (error) {
    standIn.lost = true;
    return;
  }
  if (linked) {
    const plain = MEMFS.ops_table.file;
    node.contents = standIn.bytes;
    node.usedBytes = standIn.size;
    node.stream_ops = plain.stream;
    node.node_ops = plain.node;
  }
});

}  // namespace

namespace web {

bool makeStandIn(const char* path, std::uint64_t inode, const unsigned char* data,
                 std::size_t size) {
  return zonedexStandIn(path, static_cast<double>(inode), data, static_cast<double>(size)) != 0;
}

void endStandIn(const unsigned char* data) { zonedexEndStandIn(data); }

}  // namespace web
