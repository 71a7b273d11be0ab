// Error texts for file-system failures (see os_error.h).
#include "core/os_error.h"

#include <cerrno>
#include <cstring>

#include "core/json_text.h"

namespace zvx {

namespace {

// The system texts a Japanese desktop shows for the common errors (the C
// library's own Japanese messages); rarer codes keep the system's English.
const char* japanese_text(int code) {
  // Null means the code has no Japanese text here and makes os_error_text ask the C library.
  switch (code) {
    case EPERM: return "許可されていない操作です";
    case ENOENT: return "そのようなファイルやディレクトリはありません";
    case EINTR: return "システムコール割り込み";
    case EIO: return "入力/出力エラーです";
    case ENXIO: return "そのようなデバイスやアドレスはありません";
    case E2BIG: return "引数リストが長すぎます";
    case EBADF: return "不正なファイル記述子です";
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so a case of its own would be a duplicate
    // label and not compile.
    case EAGAIN: return "リソースが一時的に利用できません";
    case ENOMEM: return "メモリを確保できません";
    case EACCES: return "許可がありません";
    case EFAULT: return "不正なアドレスです";
    case EBUSY: return "デバイスもしくはリソースがビジー状態です";
    case EEXIST: return "ファイルが存在します";
    case EXDEV: return "無効なクロスデバイスリンクです";
    case ENODEV: return "そのようなデバイスはありません";
    case ENOTDIR: return "ディレクトリではありません";
    case EISDIR: return "ディレクトリです";
    case EINVAL: return "無効な引数です";
    case ENFILE: return "システム中のファイルを開きすぎです";
    case EMFILE: return "ファイルを開きすぎです";
    case ETXTBSY: return "テキストファイルがビジー状態です";
    case EFBIG: return "ファイルが大きすぎます";
    case ENOSPC: return "デバイスに空き領域がありません";
    case ESPIPE: return "不正なシークです";
    case EROFS: return "読み込み専用ファイルシステムです";
    case EMLINK: return "リンクが多すぎます";
    case ENAMETOOLONG: return "ファイル名が長すぎます";
    case ENOLCK: return "ロックが利用できません";
    case ENOSYS: return "関数は実装されていません";
    case ENOTEMPTY: return "ディレクトリは空ではありません";
    case ELOOP: return "シンボリックリンクの階層が多すぎます";
    case EOVERFLOW: return "定義されたデータ型に対して値が大きすぎます";
    case EILSEQ: return "無効または不完全なマルチバイトまたはワイド文字です";
    // ENOTSUP shares this value on Linux and gets this text too.
    case EOPNOTSUPP: return "サポートされていない操作です";
    case ENETUNREACH: return "ネットワークに届きません";
    case ECONNRESET: return "接続が相手からリセットされました";
    case ETIMEDOUT: return "接続がタイムアウトしました";
    case ECONNREFUSED: return "接続を拒否されました";
    case EHOSTUNREACH: return "ホストへの経路がありません";
    case EDQUOT: return "ディスク使用量制限を超過しました";
    case ECANCELED: return "操作は中断されました";
    case ENOMEDIUM: return "メディアが見つかりません";
    default: return nullptr;
  }
}

}  // namespace

std::string os_error_text(int code) {
  std::string out;
  if (const char* ja = japanese_text(code)) {
    out = ja;
  } else {
    char buf[256];
    // GNU strerror_r may return a static text instead of filling buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    // `text` may point into `buf`, which ends with this block, so the message is copied into `out`
    // here.
    out = text ? text : "Unknown error";
  }
  // Both branches get the number, so the errno value can be read whatever the language of the
  // text: ENOENT ends in " (os error 2)".
  out += " (os error ";
  out += std::to_string(code);
  out += ')';
  return out;
}

std::string error_to_string(const IoError& err) {
  // A nonzero code wins, and `message` is then ignored. A default-made IoError, with code 0 and no
  // message, gives an empty text.
  return err.code != 0 ? os_error_text(err.code) : err.message;
}

std::string quoted_path(std::string_view path) {
  // The test counts bytes, while quoted_excerpt's limit counts characters. A path of exactly 600
  // bytes is copied byte for byte, even where it is not UTF-8; one of 601 bytes goes through
  // quoted_excerpt.
  return path.size() <= kMaxQuotedPath ? std::string(path) : quoted_excerpt(path, kMaxQuotedPath);
}

std::string io_error_message(std::string_view context, const IoError& err) {
  // Only the context is shortened; the error's own text is added whole. For "/a/b" and ENOENT the
  // result is "/a/b: そのようなファイルやディレクトリはありません (os error 2)".
  std::string out = quoted_path(context);
  out += ": ";
  out += error_to_string(err);
  return out;
}

}  // namespace zvx
