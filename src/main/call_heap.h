// The heap of one zvx-invoke call.
//
// A call with a long text makes many blocks in a short time: the request
// and its string, the command's own work (a Markdown conversion builds a
// tree of some forty times its text), the reply. With malloc's defaults
// each block of a megabyte or more is a fresh mapping whose every page
// faults in, freed memory goes back to the system before the next block
// could reuse it, and the heap grows a little at a time with every new
// page a fault of its own: for a 1 MB text some eleven thousand faults,
// each several microseconds under virtualisation, which is more time than
// the conversion's own work.
#pragma once
#include <cstddef>

namespace zvx {

/// Keeps every block but a giant one on the heap, and keeps what a call
/// frees there for its next blocks: a call is short.
void keep_call_heap();

/// Grows the heap at once by room for the work of a call that was handed
/// `request_bytes`, and asks for that room in huge pages where the system
/// gives them on request: a few dozen faults then fill what took
/// thousands. Only address space is taken; a page comes when first written.
/// Nothing happens for a short request, or where the system cannot do it.
void make_room_for_call(std::size_t request_bytes);

}  // namespace zvx
