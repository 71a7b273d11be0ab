// The memory of one Markdown conversion.
//
// cmark-gfm frees its tree node by node and buffer by buffer: for a large
// text about an eighth of a conversion's whole work. A conversion's tree
// and buffers all die together when the HTML has been copied out, so they
// are taken from one bump allocator and returned at once. The allocator
// holds no state that cmark could pass back to it, so it is the calling
// thread's: a thread runs one conversion at a time.
#pragma once
#include <cmark-gfm.h>

namespace zvx {

/// Makes the calling thread's arena for the life of the object; cmark's
/// parser, nodes and renderer take their memory from mem(). Whatever they
/// allocated is released when the object goes, freed or not.
class ConversionArena {
 public:
  ConversionArena();
  ~ConversionArena();
  ConversionArena(const ConversionArena&) = delete;
  ConversionArena& operator=(const ConversionArena&) = delete;

  /// The allocator for cmark_parser_new_with_mem and cmark_node_new_with_mem.
  static cmark_mem* mem();
};

}  // namespace zvx
