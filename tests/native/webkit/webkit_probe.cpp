// A probe of the real GTK/WebKit shell: the main window with the embedded
// page, the real router and the page interface, and a script run in the page
// once it has loaded. Used by the WebKit tests and the shell benchmark.
//
//   webkit_probe csp          an inserted inline script must be refused by
//                             the content security policy (exit 0 if so)
//   webkit_probe roundtrip N  N sequential app_version calls from the page
//                             once it is ready and its start has settled
//                             (calls made during the start would time the
//                             start as well); prints "roundtrips=N ms=…"
//   webkit_probe texts        the page reads files of every kind of text
//                             (long ASCII runs, characters of every width
//                             at their edges, NUL, large data: URLs), as
//                             one string and as its pieces, and writes each
//                             back (also streamed for the file written, or
//                             for another one): the copies must be the same
//                             bytes, the large texts must have been
//                             handed over through the web extension, and
//                             a file that is not UTF-8 must fail
//                             with the reader's message (exit 0 if so)
//   webkit_probe scrollbars   a pane that scrolls gives its scroll bar its
//                             width (classic bars; overlay ones fade in
//                             and out, repainting the view for seconds
//                             after every open or scroll) (exit 0 if so)
//   webkit_probe fonts        the editor's own stylesheets and the document
//                             frame's style library are shown without a
//                             family that has no font here (Meiryo, on a
//                             machine without it), and what a save writes
//                             keeps it (exit 0 if so)
//   webkit_probe bytes MIB [list]
//                             the page writes MIB MiB of noise with
//                             write_bytes_file as Base64 (as its CSV export
//                             does; with "list", as a list of numbers);
//                             prints the time of the call and this
//                             process's peak memory above what it held
//                             before the call, in MiB and per payload
//
// Results come back through the shell's trace file, which the probe reads.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "config/app_config.h"
#include "platform/gtk/webext/font_lookups.h"
#include "main/pending_open.h"
#include "platform/shell.h"
#include "router/command_table.h"

namespace {

std::string g_trace;
int g_exit = 3;
zvx::Shell* g_shell = nullptr;

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// How many times `needle` stands in `text`.
std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A base64 body of about `size` bytes that is not one repeated pattern.
std::string base64_noise(std::size_t size) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out(size, 'A');
  unsigned x = 12345;
  for (char& c : out) c = alphabet[(x = x * 1103515245u + 12345u) >> 26];
  return out;
}

// The texts the page reads, as files in the probe's folder; each should come
// back as the same bytes.
std::vector<std::string> g_text_cases;
std::string g_text_dir;

std::string text_case_path(std::size_t i) { return g_text_dir + "/case" + std::to_string(i) + ".html"; }
std::string bad_utf8_path() { return g_text_dir + "/bad.html"; }
std::string lone_path() { return g_text_dir + "/lone.html"; }

void write_text_cases() {
  const std::string run = std::string(4096, 'a');  // exactly the shortest ASCII run sent on its own
  const std::string jp = "日本語の本文、";
  const std::string figure = "<figure class=\"zvx-figure\"><img alt=\"\" src=\"data:image/png;base64," +
                             base64_noise(3 << 20) + "\"></figure>\n";
  g_text_cases = {
      "",
      "<p>ascii only</p>",
      jp,
      // Large embedded images between Japanese text, hostile sources among them.
      "<!DOCTYPE html><html lang=\"ja\"><body><div class=\"page\"><h1>" + jp + "</h1>" + figure + "<p>" + jp +
          "</p>" + figure + "<a href=\"data:text/html;base64," + base64_noise(1 << 20) +
          "\">開く</a><img src=\"javaScript:alert(1)\" onerror=\"alert(2)\"><a href=\" &#x6a;avascript:x\">x</a>"
          "<svg><a xlink:href=\"data:image/svg+xml," + repeat("%3Csvg onload=alert(1)%3E", 400) + "\"/></svg>" +
          figure + "</div></body></html>\n",
      // Runs one byte either side of the limit, next to characters of 2, 3 and 4 bytes.
      "\xc3\xa9" + run + "\xe3\x81\x82" + run.substr(1) + "\xf0\x9f\x98\x80" + run + "a\xf0\x9f\x98\x80",
      // NUL and the other control characters, U+FFFD, U+2028 and a BOM inside and around a long run.
      std::string("\xef\xbb\xbf") + std::string("\0x\0", 3) + repeat(std::string("ab\0\x01\x7f\t\r\n", 8), 1000) +
          "\xef\xbf\xbd\xe2\x80\xa8" + std::string(5000, '\0') + "\xe2\x80\xa8",
  };
  for (std::size_t i = 0; i < g_text_cases.size(); ++i) write_bytes(text_case_path(i), g_text_cases[i]);
  write_bytes(bad_utf8_path(), run + "\xe3\x81" + run);  // a character cut short between two runs
}

// Whether each case came back unchanged and the bad file failed as the reader says.
int check_text_cases(const std::string& trace) {
  int failures = 0;
  for (std::size_t i = 0; i < g_text_cases.size(); ++i) {
    if (std::ifstream(text_case_path(i) + ".elsewhere")) {
      std::fprintf(stderr, "webkit_probe: case %zu was written where it was streamed for, not where it was saved\n", i);
      ++failures;
    }
    for (const char* copy : {".back", ".pieces", ".joined", ".staged", ".moved"}) {
      const std::string back = read_bytes(text_case_path(i) + copy);
      if (back != g_text_cases[i]) {
        std::fprintf(stderr, "webkit_probe: case %zu came back (%s) as %zu bytes, not the %zu written\n", i, copy,
                     back.size(), g_text_cases[i].size());
        ++failures;
      }
    }
  }
  // The large case is handed over through the web extension, not sent as a
  // reply: read twice, it is held twice.
  const std::string handed = "text-handoff main " + std::to_string(g_text_cases[3].size()) + "\n";
  const auto first = trace.find(handed);
  if (first == std::string::npos || trace.find(handed, first + 1) == std::string::npos) {
    std::fprintf(stderr, "webkit_probe: the large text was not handed over through the web extension\n");
    ++failures;
  }
  // Written back three times (as read, joined from its pieces and as its
  // pieces), it is given each time from the page through the
  // web extension, not sent inside the call.
  const std::string given = "text-given main " + std::to_string(g_text_cases[3].size()) + "\n";
  const std::size_t gifts = occurrences(trace, given);
  if (gifts != 3) {
    std::fprintf(stderr, "webkit_probe: the large text was given %zu times through the web extension, not 3\n", gifts);
    ++failures;
  }
  // Streamed for its file, twice: written there while it came.
  const std::string streamed = "text-streamed main " + std::to_string(g_text_cases[3].size()) + " staged\n";
  const std::size_t streams = occurrences(trace, streamed);
  if (streams != 2) {
    std::fprintf(stderr, "webkit_probe: the large text was streamed for its file %zu times, not 2\n", streams);
    ++failures;
  }
  // The text with no UTF-8 form: refused with a message, or written whole
  // with the character replaced; never cut short.
  const std::string lone = read_bytes(lone_path());
  const std::string lone_whole = std::string(1 << 20, 'a') + "\xef\xbf\xbd" + std::string(10, 'b');
  const bool refused = trace.find("probe-lone refused ") != std::string::npos;
  if (refused ? !lone.empty() : lone != lone_whole) {
    std::fprintf(stderr, "webkit_probe: a text with a lone surrogate was %s as %zu bytes\n",
                 refused ? "refused but written" : "written", lone.size());
    ++failures;
  }
  if (trace.find("probe-bad " + bad_utf8_path() + ": stream did not contain valid UTF-8") == std::string::npos) {
    std::fprintf(stderr, "webkit_probe: the file that is not UTF-8 did not fail with the reader's message\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

// The resident memory lines of this process, in KiB: VmRSS or VmHWM.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  return -1;
}

long g_rss_before = -1;
int g_bytes_mib = 20;

gboolean poll_trace(gpointer) {
  std::string t = read_all(g_trace);
  if (g_rss_before < 0 && t.find("probe-bytes-ready") != std::string::npos) {
    // The peak from here on: the kernel starts the high-water mark anew.
    std::ofstream("/proc/self/clear_refs") << "5";
    g_rss_before = status_kib("VmRSS:");
  }
  auto done = t.find("probe-done ");
  if (done == std::string::npos) return G_SOURCE_CONTINUE;
  std::string line = t.substr(done + 11, t.find('\n', done) - done - 11);
  std::printf("%s\n", line.c_str());
  if (line.rfind("csp ", 0) == 0) g_exit = line.find("script-src") != std::string::npos ? 0 : 1;
  else if (line.rfind("scrollbars ", 0) == 0) g_exit = std::atoi(line.c_str() + 11) > 0 ? 0 : 1;
  else if (line == "texts") g_exit = check_text_cases(t);
  else if (line.rfind("fonts ", 0) == 0) {
    std::vector<std::string> missing;
    zvx::webext::family_lookup_rules({"Meiryo"}, nullptr, &missing);
    const bool shown = missing.empty();  // where Meiryo has a font, nothing changes
    const std::string want = std::string("fonts frame=") + (shown ? "1" : "0") + " app=" + (shown ? "1" : "0") +
                             " saved=1 library=1";
    g_exit = line == want ? 0 : 1;
    if (g_exit) std::fprintf(stderr, "webkit_probe: wanted \"%s\"\n", want.c_str());
  }
  else if (line.rfind("bytes ", 0) == 0) {
    const double peak = (status_kib("VmHWM:") - g_rss_before) / 1024.0;
    std::printf("peak above the start: %.1f MiB, %.2f x the payload\n", peak, peak / g_bytes_mib);
    g_exit = 0;
  }
  else g_exit = line.rfind("roundtrips=", 0) == 0 ? 0 : 1;
  g_shell->quit(g_exit);
  return G_SOURCE_REMOVE;
}

gboolean give_up(gpointer) {
  std::fprintf(stderr, "webkit_probe: no result in time; trace:\n%s\n", read_all(g_trace).c_str());
  g_shell->quit(2);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: webkit_probe csp | scrollbars | fonts | roundtrip N | texts | bytes MIB\n");
    return 2;
  }
  std::string mode = argv[1];
  int count = argc > 2 ? std::atoi(argv[2]) : 1000;
  char dir_template[] = "/tmp/zvx-probe-XXXXXX";
  if (!mkdtemp(dir_template)) return 2;
  g_trace = std::string(dir_template) + "/trace.log";
  setenv("ZVX_TRACE", g_trace.c_str(), 1);
  setenv("APPDATA", dir_template, 1);

  auto shell = zvx::make_gtk_shell(zvx::build_app_config(), &argc, &argv);
  if (!shell) {
    std::fprintf(stderr, "webkit_probe: %s\n", shell.error().c_str());
    return 2;
  }
  g_shell = shell->get();
  zvx::CommandTable table;
  zvx::wire_all_commands(table);
  zvx::PendingOpen pending;
  g_shell->set_router(&table);
  g_shell->set_pending(&pending);

  std::string script;
  if (mode == "csp") {
    script =
        "document.addEventListener('securitypolicyviolation', function (e) {"
        "  __ZVX_SHELL__.invoke('zvx-shell:trace', { line: 'probe-done csp ' + e.violatedDirective });"
        "}, { once: true });"
        "var s = document.createElement('script'); s.textContent = 'window.__ran = 1';"
        "document.body.appendChild(s);";
  } else if (mode == "scrollbars") {
    script =
        "var d = document.createElement('div');"
        "d.style.cssText = 'position:absolute;left:0;top:0;width:100px;height:100px;overflow:scroll';"
        "d.innerHTML = '<div style=\"height:400px\"></div>';"
        "document.body.appendChild(d);"
        "var w = d.offsetWidth - d.clientWidth; d.remove();"
        "__ZVX_SHELL__.invoke('zvx-shell:trace', { line: 'probe-done scrollbars ' + w });";
  } else if (mode == "texts") {
    g_text_dir = dir_template;
    write_text_cases();
    std::string paths = "[";
    for (std::size_t i = 0; i < g_text_cases.size(); ++i) paths += (i ? ",'" : "'") + text_case_path(i) + "'";
    paths += "]";
    script = "(async function () { var S = __ZVX_SHELL__;"
             "  for (var p of " + paths + ") {"
             "    var text = await S.invoke('read_text_file', { path: p });"
             "    await S.invoke('write_text_file', { path: p + '.back', contents: text });"
             "    var pieces = await S.invoke('read_text_file', { path: p }, { pieces: true });"
             "    if (!Array.isArray(pieces)) throw new Error('no pieces for ' + p);"
             "    await S.invoke('write_text_file', { path: p + '.pieces', contents: pieces.join('') });"
             "    await S.invoke('write_text_file', { path: p + '.joined', contents: S.textPieces(pieces) });"
             // Streamed for the file it is written to, and for another one
             // than the call then names.
             "    await S.invoke('write_text_file', { path: p + '.staged', contents: S.textPieces(pieces, p + '.staged') });"
             "    await S.invoke('write_text_file', { path: p + '.moved', contents: S.textPieces(pieces, p + '.elsewhere') });"
             "  }"
             // A long text holding a lone surrogate has no UTF-8 form: it is
             // never written cut short or changed without a word.
             "  var lone = await S.invoke('write_text_file', { path: '" + lone_path() + "',"
             "    contents: S.textPieces(['a'.repeat(1 << 20), '\\ud800', 'b'.repeat(10)]) }).then("
             "    function () { return 'written'; }, function (e) { return 'refused ' + e; });"
             "  await S.invoke('zvx-shell:trace', { line: 'probe-lone ' + lone });"
             "  var bad = await S.invoke('read_text_file', { path: '" + bad_utf8_path() + "' }).then("
             "    function () { return 'read'; }, function (e) { return String(e); });"
             "  await S.invoke('zvx-shell:trace', { line: 'probe-bad ' + bad });"
             "  await S.invoke('zvx-shell:trace', { line: 'probe-done texts' });"
             "})().catch(function (e) { __ZVX_SHELL__.invoke('zvx-shell:trace', { line: 'probe-done failed ' + e }); });";
  } else if (mode == "fonts") {
    script = "(async function () {"
             "  while (!(document.body && document.body.getAttribute('data-zvx-ready') === '1')) await new Promise(function (r) { setTimeout(r, 50); });"
             "  var fd = ZVX.docapi.frameDoc();"
             // The font lists: every rule's text but that of the faces, whose
             // local() sources name families that may have no font.
             "  var lists = function (sheets) { var out = [];"
             "    var walk = function (rules) { Array.prototype.forEach.call(rules, function (r) {"
             "      if (r.type === CSSRule.FONT_FACE_RULE) return;"
             "      if (r.type !== CSSRule.STYLE_RULE && r.cssRules) walk(r.cssRules); else out.push(r.cssText); }); };"
             "    Array.prototype.forEach.call(sheets, function (sh) { walk(sh.cssRules); });"
             "    return out.join('\\n'); };"
             // The library's sheets; the editor's own rules written from
             // script are not served.
             "  var frame = lists(Array.prototype.filter.call(fd.styleSheets, function (sh) { return !sh.ownerNode.hasAttribute('data-zvx-runtime'); }));"
             "  var app = lists(Array.prototype.filter.call(document.styleSheets, function (sh) { return /css\\/app\\.css$/.test(sh.href || ''); })).indexOf('Meiryo') >= 0;"
             "  var saved = ZVX.docapi.exportHtml ? ZVX.docapi.rawCss('core') : '';"
             "  var b = function (v) { return v ? '1' : '0'; };"
             "  await __ZVX_SHELL__.invoke('zvx-shell:trace', { line: 'probe-done fonts frame=' + b(frame.indexOf('Meiryo') >= 0) +"
             "    ' app=' + b(app) + ' saved=' + b(saved.indexOf('Meiryo') >= 0) + ' library=' + b(fd.querySelector('.page') && frame.length > 50000) });"
             "})().catch(function (e) { __ZVX_SHELL__.invoke('zvx-shell:trace', { line: 'probe-done failed ' + e }); });";
  } else if (mode == "bytes") {
    g_bytes_mib = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::string out = std::string(dir_template) + "/bytes.bin";
    script = "(async function () { var S = __ZVX_SHELL__;"
             "  while (!(document.body && document.body.hasAttribute('data-zvx-all-scripts'))) await new Promise(function (r) { setTimeout(r, 50); });"
             "  var bytes = new Uint8Array(" + std::to_string(g_bytes_mib) + " << 20);"
             "  for (var i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));"
             "  var t0 = performance.now();"
             "  var b64 = " + std::string(argc > 3 && std::string(argv[3]) == "list" ? "Array.from(bytes)" : "ZVX.tableCsvIo.base64(bytes)") + ";"
             "  var encoded = performance.now() - t0;"
             "  await S.invoke('zvx-shell:trace', { line: 'probe-bytes-ready' });"
             "  await new Promise(function (r) { setTimeout(r, 400); });"
             "  var t1 = performance.now();"
             "  await S.invoke('write_bytes_file', { path: '" + out + "', bytes: b64 });"
             "  var ms = performance.now() - t1;"
             "  await S.invoke('zvx-shell:trace', { line: 'probe-done bytes encode_ms=' + encoded.toFixed(0) + ' call_ms=' + ms.toFixed(0) });"
             "})().catch(function (e) { __ZVX_SHELL__.invoke('zvx-shell:trace', { line: 'probe-done failed ' + e }); });";
  } else {
    script = "(async function () {"
             "  await new Promise(function (settled) {"
             "    function ready() { return document.body && document.body.hasAttribute('data-zvx-all-scripts'); }"
             "    function after() { setTimeout(settled, 200); }"
             "    if (ready()) return after();"
             "    var seen = new MutationObserver(function () { if (ready()) { seen.disconnect(); after(); } });"
             "    seen.observe(document.documentElement, { attributes: true, subtree: true, attributeFilter: ['data-zvx-all-scripts'] });"
             "  });"
             "  var t0 = performance.now();"
             "  for (var i = 0; i < " + std::to_string(count) + "; i++) await __ZVX_SHELL__.invoke('app_version', {});"
             "  var ms = performance.now() - t0;"
             "  await __ZVX_SHELL__.invoke('zvx-shell:trace', { line: 'probe-done roundtrips=" +
             std::to_string(count) + " ms=' + ms.toFixed(1) });"
             "})();";
  }
  g_shell->on_page_loaded = [script](const std::string& label) {
    auto st = g_shell->run_script(label, script);
    (void)st;
  };
  if (auto st = g_shell->create_main_window(); !st) return 2;
  if (auto st = g_shell->show("main"); !st) return 2;
  g_timeout_add(50, poll_trace, nullptr);
  // The old road of a list of numbers takes minutes on a busy machine.
  g_timeout_add_seconds(mode == "bytes" ? 300 : 60, give_up, nullptr);
  int rc = g_shell->run();
  std::string rm = std::string("rm -rf '") + dir_template + "'";
  if (std::system(rm.c_str()) != 0) {
  }
  return rc;
}
