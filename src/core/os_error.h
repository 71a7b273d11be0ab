// Error texts for file-system failures.
//
// A system error reads "<system message> (os error N)", N being the errno
// value in decimal; a file error puts the path (as the caller gave it), ": "
// in front. Some failures are not system errors (a text file that is not
// UTF-8); they carry their own text and no code.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zvx {

/// One I/O failure: a system error (code != 0) or a failure with its own text.
struct IoError {
  int code = 0;          // errno value; 0 for failures that are no system error
  std::string message;   // the text of a non-system failure
};

/// A system error from an errno value.
inline IoError os_error(int code) { return IoError{code, {}}; }
/// A failure that is no system error, with its own text.
inline IoError custom_error(std::string text) { return IoError{0, std::move(text)}; }

/// "<system text> (os error N)", or the failure's own text.
std::string error_to_string(const IoError& err);

/// The longest context io_error_message quotes whole (longer ones are cut).
inline constexpr std::size_t kMaxQuotedPath = 600;

/// A path or name as an error quotes it: whole up to kMaxQuotedPath bytes,
/// else its first characters and its length. Paths come from the page, and a
/// hostile one of megabytes must not come back as a megabyte of message.
std::string quoted_path(std::string_view path);

/// "<context>: " followed by error_to_string(err).
std::string io_error_message(std::string_view context, const IoError& err);

/// The system's message for an errno value followed by " (os error N)": in
/// Japanese for the common errors, as the interface is.
std::string os_error_text(int code);

/// Success, or the I/O failure that stopped an operation.
class [[nodiscard]] IoStatus {
 public:
  IoStatus() = default;
  IoStatus(IoError err) : err_(std::move(err)) {}  // NOLINT: implicit on purpose

  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const IoError& error() const { return *err_; }

 private:
  std::optional<IoError> err_;
};

}  // namespace zvx
