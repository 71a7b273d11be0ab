// File names made from user input, and new files under free numbered names.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "core/fs.h"
#include "core/result.h"

namespace zvx {

/// The most numbered names write_unique_file tries.
constexpr int kUniqueFileLimit = 100000;
/// The last number unique_path_for tries.
constexpr int kUniquePathLast = 99999;

/// A safe file-name stem from a user-typed name: the last path component,
/// without a ".svg"/".SVG" suffix, without characters that file names may not
/// hold, without "..", trimmed, without trailing dots and blanks, and with
/// "_" before a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9).
/// May be empty; the caller decides what that means.
std::string safe_file_name(std::string_view name);

/// Creates a new file in `folder` (created when missing) under the first free
/// name of "stem.ext", "stem_2.ext" ... "stem_100000.ext", by exclusive
/// create (never overwrites, no separate test), writes and flushes `bytes`,
/// and answers the path. Failure texts: the system's error text (no path),
/// or "空き名が見つかりません" when every name is taken. A failed write
/// removes the new file again.
///
/// `keep`, when given, is asked after the bytes are written and before they
/// are flushed: false removes the file again and answers an empty path. A
/// writer that learns only meanwhile whether the file is wanted after all
/// (a backup whose content may turn out to be the newest copy's) so lets
/// its bytes go out in the meantime and spends no flush on a file it drops.
Result<std::string> write_unique_file(const std::string& folder, std::string_view stem,
                                      std::string_view ext, std::string_view bytes,
                                      Fs& fs = real_fs(), const std::function<bool()>& keep = nullptr);

/// Creates `path` exclusively and writes and flushes `bytes` into it: 0, or
/// the errno (EEXIST when the name is taken). A failed write removes the new
/// file again, so the name holds the whole content or nothing. `keep` as for
/// write_unique_file: false removes the file and answers ECANCELED.
int write_new_file(const std::string& path, std::string_view bytes, Fs& fs = real_fs(),
                   const std::function<bool()>& keep = nullptr);

/// Puts a new file's content into its open descriptor: 0 or an errno.
using FillFile = std::function<int(int fd)>;

/// write_unique_file and write_new_file with the content put in by `fill`
/// (a copy of another file made in the kernel, say) instead of written
/// from memory; the same names, flush, `keep` and removal on failure.
Result<std::string> write_unique_file_by(const std::string& folder, std::string_view stem,
                                         std::string_view ext, const FillFile& fill, Fs& fs = real_fs(),
                                         const std::function<bool()>& keep = nullptr);
int write_new_file_by(const std::string& path, const FillFile& fill, Fs& fs = real_fs(),
                      const std::function<bool()>& keep = nullptr);

/// A free name for saving next to an existing `path`: `path` itself when it
/// cannot be examined, else the first of "stem_2.ext" ... "stem_99999.ext" in
/// the same folder that cannot be examined, else `path` again.
std::string unique_path_for(const std::string& path);

}  // namespace zvx
