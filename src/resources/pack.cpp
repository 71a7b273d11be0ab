/*
 * Packs the resource folders of a source tree into one zip and turns the outcome into an exit
 * code, log lines and a text report. pack_resources works out the paths and the user name;
 * pack_resources_from scans the two skill folders first and stops on a finding, before an archive
 * is begun. Otherwise build_archive takes one PackWriter through open, add_tree for each folder
 * and finish, in that order. File contents and archive stay in memory until finish hands back the
 * bytes, and only then is out written.
 */
#include "resources/pack.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/dir_paths.h"
#include "core/maintenance_log.h"
#include "core/os_error.h"
#include "core/read_file.h"
#include "icons/resources.h"
#include "resources/pcinfo.h"
#include "resources/zip_handle.h"
#include "toolbox/switch_args.h"

namespace zvx::resources {
namespace {

namespace fs = std::filesystem;

// Caps the lines listed, not the count in the header: with 60 findings the header says 60 and 50
// lines follow.
constexpr std::size_t kReportedFindings = 50;
// 1980-01-01 00:00:00 in MS-DOS form: the earliest time a zip can hold.
constexpr zip_uint16_t kDosTime = 0;
// Years since 1980 start at bit 9, the month at bit 5, the day at bit 0: 0 + 32 + 1 = 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

struct SourceCloser {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceCloser>;

// The report file is a plain write; its failure never changes the result.
void write_report(const std::string& path, const std::string& text) { (void)write_file_atomic(path, text); }

int report_findings(const std::string& folder_name, std::vector<std::string> findings, const std::string& report) {
  std::sort(findings.begin(), findings.end());
  const std::string header = "PCINFO ERR " + folder_name + " にPC固有情報の疑い " +
                             std::to_string(findings.size()) + " 件（zip は作りません）:";
  append_maintenance_log(header);
  std::string text = header + "\n";
  for (std::size_t i = 0; i < findings.size() && i < kReportedFindings; ++i) {
    append_maintenance_log("  " + findings[i]);
    text += "  " + findings[i] + "\n";
  }
  write_report(report, text);
  return kPackPcInfo;
}

class PackWriter {
 public:
  // The archive lives in a memory source that outlives zip_close.
  Result<Unit> open() {
    zip_error_t err;
    zip_error_init(&err);
    source_.reset(zip_source_buffer_create(nullptr, 0, 0, &err));
    if (!source_) return fail_with(err);
    // A second reference: the archive gives up its own in zip_close, while finish still has to
    // read the source after that.
    zip_source_keep(source_.get());
    zip_.reset(zip_open_from_source(source_.get(), ZIP_TRUNCATE, &err));
    if (!zip_) return fail_with(err);
    return Unit{};
  }

  // Adds every file below `folder` under "<name>/...": a folder's files by
  // name, then its sub-folders, the one last by name first.
  Result<Unit> add_tree(const std::string& folder, const std::string& name) {
    std::vector<std::string> stack{folder};
    while (!stack.empty()) {
      // A copy, because pop_back destroys the element and dir is still used below.
      const std::string dir = stack.back();
      stack.pop_back();
      std::vector<std::string> paths;
      if (int e = read_dir_paths(dir, paths)) return fail("読取失敗 " + dir + ": " + os_error_text(e));
      std::sort(paths.begin(), paths.end());
      for (const auto& p : paths) {
        std::error_code ec;
        // Folders get no entry of their own, so an empty one leaves no trace in the archive.
        if (fs::is_directory(p, ec)) {
          stack.push_back(p);
          continue;
        }
        // For folder "/src/manual" and file "/src/manual/img/a.png" this is "img/a.png", stored as
        // "manual/img/a.png".
        const std::string rel = fs::path(p).lexically_relative(folder).generic_string();
        if (rel.empty() || rel.starts_with("..")) return fail("相対パス化失敗: " + p);
        if (auto st = add_file(p, name + "/" + rel); !st) return st;
      }
    }
    return Unit{};
  }

  // Finishes the archive; its bytes.
  Result<std::string> finish() {
    // The entry buffers are read and deflated here, so contents_ must still be whole. On failure
    // zip_ keeps the handle, and its deleter discards it.
    if (zip_close(zip_.get()) != 0) return fail("zip 確定失敗: " + std::string(zip_strerror(zip_.get())));
    (void)zip_.release();  // zip_close freed it
    zip_stat_t st;
    if (zip_source_stat(source_.get(), &st) != 0 || zip_source_open(source_.get()) != 0) {
      return fail("zip 確定失敗: " + std::string(zip_error_strerror(zip_source_error(source_.get()))));
    }
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t n = zip_source_read(source_.get(), bytes.data(), st.size);
    zip_source_close(source_.get());
    // A short read fails as well, so build_archive never writes a truncated archive over out.
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
      return fail("zip 確定失敗: " + std::string(zip_error_strerror(zip_source_error(source_.get()))));
    }
    return bytes;
  }

  std::size_t files() const { return files_; }

 private:
  Result<Unit> fail_with(zip_error_t& err) {
    // The text is copied before zip_error_fini, which may free the string it came from.
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return fail("zip を作成できません: " + text);
  }

  Result<Unit> add_file(const std::string& path, const std::string& entry) {
    std::string bytes;
    if (IoStatus rd = read_regular_file(path, bytes); !rd) {
      return fail("読取失敗 " + path + ": " + error_to_string(rd.error()));
    }
    // Stored before the source is made, so that the pointer given to libzip is the final one; the
    // local string ends with this call.
    contents_.push_back(std::move(bytes));
    const std::string& data = contents_.back();
    // The last 0 leaves ownership here: libzip neither copies nor frees the bytes.
    zip_source_t* src = zip_source_buffer(zip_.get(), data.data(), data.size(), 0);
    if (!src) return fail("zip 書込失敗: " + std::string(zip_strerror(zip_.get())));
    const zip_int64_t idx = zip_file_add(zip_.get(), entry.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      // zip_file_add takes over the source only when it succeeds, so after a failure it is freed
      // here.
      zip_source_free(src);
      return fail("zip 書込開始失敗: " + std::string(zip_strerror(zip_.get())));
    }
    const auto i = static_cast<zip_uint64_t>(idx);
    // The upper 16 bits of the attributes carry the Unix mode: S_IFREG | 0644 is 0x81A4, giving
    // 0x81A40000.
    if (zip_set_file_compression(zip_.get(), i, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(zip_.get(), i, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(zip_.get(), i, 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16) != 0) {
      return fail("zip 書込開始失敗: " + std::string(zip_strerror(zip_.get())));
    }
    ++files_;
    return Unit{};
  }

  // Declared before zip_ so that it is destroyed after it: an unfinished archive is discarded
  // while its source is still held.
  SourcePtr source_;
  ZipPtr zip_;
  // The bytes each entry's source points at, kept until the archive is
  // closed (a deque never moves its elements).
  std::deque<std::string> contents_;
  std::size_t files_ = 0;
};

Result<std::size_t> build_archive(const std::string& root, const std::string& out) {
  // All folders are checked before any file is read, so a missing one fails the run early. The
  // order of kResourceFolders also sets the order of the entries.
  for (const char* name : kResourceFolders) {
    const std::string dir = path_join(root, name);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return fail("フォルダがありません: " + dir);
  }
  PackWriter writer;
  if (auto st = writer.open(); !st) return st.failure();
  for (const char* name : kResourceFolders) {
    if (auto st = writer.add_tree(path_join(root, name), name); !st) return st.failure();
  }
  auto bytes = writer.finish();
  if (!bytes) return bytes.failure();
  if (auto st = write_file_atomic(out, *bytes); !st) {
    return fail("zip を作成できません " + out + ": " + error_to_string(st.error()));
  }
  return writer.files();
}

}  // namespace

int pack_resources_from(const std::string& root, const std::string& out, const std::string& user) {
  const std::string report = out + ".txt";
  for (const char* skill : {"zentrivo", "zentrivo_compact"}) {
    auto findings = scan_pc_info(path_join(root, skill), user);
    // The first skill folder with findings ends the run; the other is then not scanned, and out is
    // left untouched.
    if (!findings.empty()) return report_findings(skill, std::move(findings), report);
  }
  auto packed = build_archive(root, out);
  if (!packed) {
    const std::string line = "PACK ERR " + packed.error() + " (out=" + out + ")";
    append_maintenance_log(line);
    write_report(report, line + "\n");
    return kPackFailed;
  }
  const std::string line = "PACK OK files=" + std::to_string(*packed) + " out=" + out +
                           " (templates+illust+zentrivo+zentrivo_compact+manual)";
  append_maintenance_log(line);
  write_report(report, line + "\n");
  return kPackOk;
}

int pack_resources(const std::vector<std::string>& args, std::size_t pos) {
  const std::string root = source_root();
  // Without a value after the switch the archive goes to resources.zip in the source root.
  const std::string out = value_at(args, pos + 1).value_or(path_join(root, "resources.zip"));
  return pack_resources_from(root, out, pc_info_user());
}

}  // namespace zvx::resources
