// Record libraries (see records.h).
#include "records/records.h"

#include <cerrno>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/file_names.h"
#include "core/json_file.h"
#include "core/os_error.h"
#include "platform/shell.h"

namespace zvx {

// Keeps each library as a folder of JSON files and finds a record by the "id" inside a file, so
// listing, saving and deleting all walk the same sorted candidates. One rule, unlisted_because,
// decides both what the list shows and what a save accepts. A save looks up the files holding the
// id, writes the new file and only then removes the others. Nothing is cached between calls: the
// folder is read afresh each time.
const RecordKind kColorThemes{"ColorThemes", "カラーテーマ", true, false};
const RecordKind kDesignThemes{"DesignThemes", "デザインテーマ", true, false};
const RecordKind kUserParts{"Parts", "パーツ", false, true};

namespace {

constexpr const char* kNoId = "id がありません";
constexpr const char* kNoHtml = "html がありません";
constexpr const char* kNoTokens = "tokens がありません";

bool nonempty_string(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

bool json_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension: ".json" is no candidate, while
  // "a.b.JSON" is one, its last part being lowered to "json" first.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  if (ext.size() != 4) return false;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "json";
}

bool has_tokens(const Json& rec) {
  auto it = rec.find("tokens");
  return it != rec.end() && it->is_object();
}

// Why the list would leave the record out, or nullptr when it would show it.
// A save refuses the same records, so nothing saved with OK goes missing.
const char* unlisted_because(const RecordKind& kind, const Json& rec) {
  // The order picks the message: a record that lacks both its id and its tokens is reported for
  // the id.
  if (!rec.is_object() || !nonempty_string(rec, "id")) return kNoId;
  if (kind.needs_tokens && !has_tokens(rec)) return kNoTokens;
  if (kind.needs_html && !nonempty_string(rec, "html")) return kNoHtml;
  return nullptr;
}

bool listable(const RecordKind& kind, const Json& rec) { return unlisted_because(kind, rec) == nullptr; }

// The candidate files whose record carries exactly this id (byte for byte),
// listable or not.
std::vector<std::string> files_of_id(const std::string& folder, const std::string& id) {
  std::vector<std::string> out;
  // A record the list would leave out still occupies its id, so a save or delete must find its
  // file too, or it would stay behind.
  for (const std::string& path : record_candidates(folder)) {
    Json rec = read_json_file(path);
    auto it = rec.find("id");
    if (rec.is_object() && it != rec.end() && it->is_string() && it->get_ref<const std::string&>() == id)
      out.push_back(path);
  }
  return out;
}

}  // namespace

std::string record_folder(const RecordKind& kind) { return path_join(app_data_dir(), kind.folder); }

std::vector<std::string> record_candidates(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code fec;
    // The entry has an error code of its own, so one that cannot be examined is skipped without
    // ending the walk.
    if (!it->is_regular_file(fec) || fec) continue;
    std::string name = it->path().filename().string();
    if (json_extension(name)) out.push_back(path_join(folder, name));
  }
  // std::string compares bytes; for UTF-8 that is code-point order.
  std::sort(out.begin(), out.end());
  return out;
}

Json list_records(const RecordKind& kind) {
  Json out = Json::array();
  for (const std::string& path : record_candidates(record_folder(kind))) {
    Json rec = read_json_file(path);
    if (listable(kind, rec)) out.push_back(std::move(rec));
  }
  return out;
}

Result<std::string> save_record(const RecordKind& kind, const Json& record, Fs& fs) {
  if (const char* why = unlisted_because(kind, record)) return fail(why);
  const std::string id = record["id"].get<std::string>();
  const std::string folder = record_folder(kind);
  if (int e = fs.create_dirs(folder)) return fail(os_error_text(e));

  // Looked up before the write, so the list holds only files that were there already.
  const std::vector<std::string> old = files_of_id(folder, id);
  const std::set<std::string> old_set(old.begin(), old.end());

  std::string stem;
  auto name = record.find("name");
  if (name != record.end() && name->is_string()) stem = safe_file_name(name->get<std::string>());
  if (stem.empty()) stem = kind.default_stem;

  const std::string bytes = json_pretty_text(record);
  std::string written;
  // The first name that can be used wins. With "Blue.json" held by another record and
  // "Blue_2.json" by this one, n = 1 meets EEXIST and n = 2 replaces this record's own file. An
  // error other than EEXIST ends the save with the old files untouched.
  for (int n = 1; n <= kUniqueFileLimit && written.empty(); ++n) {
    std::string file = stem;
    if (n > 1) file += "_" + std::to_string(n);
    file += ".json";
    const std::string path = path_join(folder, file);
    if (old_set.count(path)) {
      // A file of this very record: replaced in one step, never removed first.
      IoStatus st = write_file_atomic(path, bytes, fs);
      if (!st) return fail(error_to_string(st.error()));
      written = path;
    } else if (int e = write_new_file(path, bytes, fs); e == 0) {
      written = path;
    } else if (e != EEXIST) {
      return fail(os_error_text(e));
    }
  }
  if (written.empty()) return fail("空き名が見つかりません");
  // Only now that the new file is complete do the old ones go.
  for (const std::string& path : old)
    if (path != written) (void)fs.remove(path);
  return written;
}

Result<Json> delete_record(const RecordKind& kind, const std::string& id, Fs& fs) {
  // Without this test an empty id would match files whose "id" is "", which the list never shows.
  if (id.empty()) return fail(kNoId);
  for (const std::string& path : files_of_id(record_folder(kind), id)) {
    // The first failure stops the loop; files removed before it stay removed, and a repeated call
    // goes on with the rest.
    if (int e = fs.remove(path)) return fail(os_error_text(e));
  }
  return Json(nullptr);
}

Result<Json> open_record_folder(const RecordKind& kind, Shell& shell) {
  std::string dir = record_folder(kind);
  // Comes before realpath below, which resolves only a path that exists.
  if (int e = real_fs().create_dirs(dir); e != 0) return fail(os_error_text(e));
  // The opener takes an absolute path (a relative one would read as a URI).
  if (dir.empty() || dir[0] != '/') {
    // With a null buffer realpath allocates the result, so it is freed here. If it fails, the path
    // is passed on as it stands.
    if (char* abs = ::realpath(dir.c_str(), nullptr)) {
      dir = abs;
      std::free(abs);
    }
  }
  auto st = shell.open_uri(dir);
  if (!st) return st.failure();
  return Json(nullptr);
}

}  // namespace zvx
