// The packed tree form of a grid (little-endian, no sizes stored: the grid is dimensioned
// before it is read):
//   grid:  u8 tree flag (0: one value follows; else a node follows), then u32 slot or the node
//   node:  u16 subtreeMask, then for child i = 0..15 (i = cx + 4 * cz) a node when bit i is
//          set, else its u32 leaf slot; a child's whole subtree precedes the next child
//   slot:  single: the value; pair: even-x element in bytes 0-1, odd-x in bytes 2-3;
//          quad: bytes (x, z) = (0, 0), (1, 0), (0, 1), (1, 1)
// A load is bounded by the grid's levels: a mask bit on a node of the deepest level, or the
// data ending anywhere inside the grid, stops it with error 4 and the default in every cell,
// so a damaged stream never allocates more nodes than its bytes describe. Nothing else is
// checked or folded: loading then saving gives back the same bytes.
#include <algorithm>

#include "files/streams/input_stream.h"
#include "files/streams/ls_error.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "landscape/grid/quad_tree_grid.h"

namespace {

bool ReadSlot(QIStream &in, uint64_t &slot) {
  uint8_t bytes[4];
  if (in.Read(bytes, 4) < 4)
    return false;
  slot = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
  return true;
}

void WriteSlot(QOStream &out, uint64_t slot) {
  const auto v = static_cast<uint32_t>(slot);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  out.Write(bytes, 4);
}

} // namespace

bool QuadTreeCore::LoadNode(SerializeBinStream &stream, QuadTreeNode *node, int32_t depth) {
  QIStream &in = *stream.GetInput();
  uint8_t maskBytes[2];
  if (in.Read(maskBytes, 2) < 2)
    return false;
  const uint32_t mask = uint32_t(maskBytes[0]) | uint32_t(maskBytes[1]) << 8;
  // The deepest node level holds single slots: no child node below it.
  const int32_t deepest = std::max(_levels - 1, 0);
  for (int i = 0; i < 16; i++) {
    if (mask >> i & 1) {
      if (depth >= deepest)
        return false;
      QuadTreeNode *child = QuadTreeNode::Allocate();
      child->Fill(0, false);
      node->SetSubtree(i, child, nullptr);
      if (!LoadNode(stream, child, depth + 1))
        return false;
    } else {
      uint64_t slot = 0;
      if (!ReadSlot(in, slot))
        return false;
      node->SetLeaf(i, slot, nullptr);
    }
  }
  return true;
}

void QuadTreeCore::SaveNode(SerializeBinStream &stream, const QuadTreeNode *node) const {
  QOStream &out = *stream.GetOutput();
  const uint8_t mask[2] = {static_cast<uint8_t>(node->subtreeMask),
                           static_cast<uint8_t>(node->subtreeMask >> 8)};
  out.Write(mask, 2);
  for (int i = 0; i < 16; i++) {
    if (node->IsNode(i))
      SaveNode(stream, node->Child(i));
    else
      WriteSlot(out, node->slots[i]);
  }
}

void QuadTreeCore::SerializeBin(SerializeBinStream &stream, uint64_t fallback) {
  if (QIStream *in = stream.GetInput()) {
    bool ok = false;
    uint8_t flag = 0;
    if (in->Read(&flag, 1) == 1) {
      if (flag != 0) {
        QuadTreeNode *root = QuadTreeNode::Allocate();
        root->Fill(0, false);
        ok = LoadNode(stream, root, 0);
        if (ok) {
          SetAll(0);
          _root = root;
        } else {
          QuadTreeNode::Release(root, nullptr);
        }
      } else {
        uint64_t slot = 0;
        ok = ReadSlot(*in, slot);
        if (ok)
          SetAll(slot);
      }
    }
    if (!ok) {
      stream.SetError(LSUnsupportedFormat);
      SetAll(fallback);
    }
    return;
  }
  if (QOStream *out = stream.GetOutput()) {
    const uint8_t flag = _root ? 1 : 0;
    out->Write(&flag, 1);
    if (_root)
      SaveNode(stream, _root);
    else
      WriteSlot(*out, _slot);
  }
}
