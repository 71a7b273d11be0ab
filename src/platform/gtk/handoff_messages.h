// The messages between the shell and the page's web extension that hand a
// long text answer over (text_handoff.h). Both sides include this file.
#pragma once

namespace zvx::handoff {

/// Where the extension module lies, below the executable's folder.
inline constexpr char kExtensionFolder[] = "webext";

/// The page function the extension defines in our own top frames:
/// take(key, resolve, reject). The page interface keeps it and removes the
/// global before any page script runs.
inline constexpr char kTakeFunction[] = "__zvxTakeText";

/// Extension → window: the key (a string) of a text the page was answered.
inline constexpr char kTakeMessage[] = "zvx-take-text";

/// Window → extension, the reply: (size, [(offset, size)…]) and the sealed
/// memory file as the message's one file descriptor.
inline constexpr char kTextMessage[] = "zvx-text";
inline constexpr char kTextFormat[] = "(ta(tt))";

/// Window → extension, the reply when there is nothing to take: the reason.
inline constexpr char kRefusedMessage[] = "zvx-text-refused";

/// The other way: the page function give(text, resolve, reject), where text
/// is a string or an array of strings (its pieces); resolves with a key.
inline constexpr char kGiveFunction[] = "__zvxGiveText";

/// Extension → window: the size (t) of a text and its sealed memory file as
/// the message's one file descriptor.
inline constexpr char kGiveMessage[] = "zvx-give-text";
inline constexpr char kGiveFormat[] = "t";

/// Extension → window: a text streamed while it is made, for the file it is
/// meant to be saved as (s: its path, or empty); the message's one file
/// descriptor is the window's end of a socket the text comes through in
/// frames (platform/text_handoff.h, receive_text_stream). The reply comes
/// once the whole text is in.
inline constexpr char kGiveStreamMessage[] = "zvx-give-stream";
inline constexpr char kGiveStreamFormat[] = "s";

/// Window → extension, the reply: the key (a string) the page's call names
/// the text by; or kRefusedMessage with the reason.
inline constexpr char kGivenMessage[] = "zvx-given";

/// Texts shorter than this (in the page's characters) go inside the call.
/// From here on a memory file is cheaper than the call's JSON: a save of
/// half a million characters spent 20 ms turning its text into JSON and
/// back, the memory file takes a few.
inline constexpr unsigned kMinGiveText = 1u << 16;

}  // namespace zvx::handoff
