// The native menu bar and its handler (see menu.h).
#include "shell/menu.h"

#include <cctype>

#include "shell/links.h"

namespace zvx {

// Turns a fixed table of rows into the native menu bar and routes the clicks made on it.
// build_app_menu installs what app_menu_spec assembles from the table, with gtk_accelerator
// respelling the shortcuts, and then registers on_menu_event. A click comes back as the row's id:
// three ids are carried out here, and the others go to the page as a "menu" event. An id is
// therefore a contract with the handler or the page, while a label can change freely. The table is
// built on the first call and shared by reference afterwards.
const std::vector<MenuRow>& app_menu_rows() {
  static const std::vector<MenuRow> rows = {
      {"ファイル", "new", "新規作成", "CmdOrCtrl+N"},
      {"ファイル", "open", "開く...", "CmdOrCtrl+O"},
      {"ファイル", "new_from_template", "テンプレートから新規作成...", ""},
      {"ファイル", "import_md", "Markdown を取り込み...", ""},
      {"ファイル", "import_md_paste", "Markdown を貼り付けて取り込み...", ""},
      {"ファイル", "import_ai", "コンパクト版Zentrivo HTMLを取り込み...", ""},
      {"ファイル", "export_md", "Markdown（.md）で書き出し...", ""},
      {"ファイル", "", "", ""},
      {"ファイル", "save", "上書き保存", "CmdOrCtrl+S"},
      {"ファイル", "save_as", "名前を付けて保存...", "CmdOrCtrl+Shift+S"},
      {"ファイル", "save_template", "テンプレートとして保存...", ""},
      {"ファイル", "", "", ""},
      {"ファイル", "print", "印刷 / PDF...\tCtrl+P", ""},
      {"ファイル", "page_setup", "ページ設定...", ""},
      {"ファイル", "head_props", "ページのプロパティ（head）...", ""},
      {"ファイル", "", "", ""},
      {"ファイル", "backup_manage", "バックアップの管理...", ""},
      {"ファイル", "open_config", "設定ファイルのフォルダを開く", ""},
      {"ファイル", "", "", ""},
      {"ファイル", "quit", "終了", "CmdOrCtrl+Q"},
      {"編集", "undo", "元に戻す\tCtrl+Z", ""},
      {"編集", "redo", "やり直し\tCtrl+Y", ""},
      {"編集", "", "", ""},
      {"編集", "cut", "切り取り\tCtrl+X", ""},
      {"編集", "copy", "コピー\tCtrl+C", ""},
      {"編集", "paste", "貼り付け\tCtrl+V", ""},
      {"編集", "duplicate", "複製\tCtrl+D", ""},
      {"編集", "", "", ""},
      {"編集", "delete", "削除\tDelete", ""},
      {"編集", "", "", ""},
      {"編集", "find", "検索・置換...\tCtrl+F", ""},
      {"編集", "share_replace", "共有コンテナの一括置換...", ""},
      {"ツール", "settings", "設定...", ""},
      {"ツール", "custom_theme", "カスタムカラーテーマ...", ""},
      {"ツール", "custom_design", "カスタムデザインテーマ...", ""},
      {"ツール", "image_trace", "画像をSVGに変換（トレース）...", ""},
      {"ツール", "image_bg", "背景を透過...", ""},
      {"ツール", "anchor_list", "アンカーID一覧...", ""},
      {"ツール", "page_scripts", "ページスクリプト一覧...", ""},
      {"ツール", "copy_skill_prompt", "Zentrivo スキル読込プロンプトをコピー", ""},
      {"ツール", "copy_compact_skill", "コンパクト版スキル（Web版AI用）をコピー...", ""},
      {"ツール", "devtools", "開発者ツール", "F12"},
      {"ヘルプ", "manual", "マニュアル", "F1"},
      {"ヘルプ", "about", "バージョン情報", ""},
  };
  return rows;
}

// Splits at each "+": the parts before the last one are modifiers and the last is the key.
// "CmdOrCtrl+Shift+S" collects "<Control>", then "<Shift>", and ends with key "S", which is
// lowered to give "<Control><Shift>s".
std::string gtk_accelerator(const std::string& accelerator) {
  if (accelerator.empty()) return {};
  std::string out, key;
  size_t start = 0;
  while (true) {
    size_t plus = accelerator.find('+', start);
    std::string part = accelerator.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (plus == std::string::npos) {
      key = part;
      break;
    }
    // A modifier not listed here adds nothing to the result, so a new spelling in the table needs
    // a branch of its own.
    if (part == "CmdOrCtrl" || part == "Ctrl" || part == "Control") out += "<Control>";
    else if (part == "Shift") out += "<Shift>";
    else if (part == "Alt") out += "<Alt>";
    start = plus + 1;
  }
  // A single letter is the lower-case key symbol; named keys (F1) keep their name.
  if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  return out + key;
}

// Groups rows by comparing each with the submenu opened last, so the rows of one menu must stay
// adjacent in the table. A menu name that returned after another menu would open a second submenu
// with the same label.
std::vector<MenuItemSpec> app_menu_spec() {
  std::vector<MenuItemSpec> bar;
  for (const auto& row : app_menu_rows()) {
    if (bar.empty() || bar.back().label != row.menu) {
      MenuItemSpec sub;
      sub.label = row.menu;
      bar.push_back(sub);
    }
    MenuItemSpec item;
    // A separator row still carries its menu name, which places it in the right submenu; its label
    // and accelerator are ignored.
    if (!*row.id) {
      item.separator = true;
    } else {
      item.id = row.id;
      item.label = row.label;
      item.accelerator = gtk_accelerator(row.accelerator);
    }
    bar.back().children.push_back(item);
  }
  return bar;
}

Status build_app_menu(Shell& shell) {
  auto st = shell.set_menu(shell.config().main_window.label, app_menu_spec());
  if (!st) return st;
  // The handler is set only once the bar is installed, so a failure above leaves on_menu as it
  // was. It holds the shell by reference, so the shell must outlive it.
  shell.on_menu = [&shell](const std::string& id) { on_menu_event(shell, id); };
  return ok_status();
}

// Each branch checks that the main window exists before using it, and drops the status because the
// handler has no caller to report to.
void on_menu_event(Shell& shell, const std::string& id) {
  const std::string main = shell.config().main_window.label;
  if (id == "quit") {
    // The same request as the close button: geometry, printing question and
    // the page's unsaved-changes check all run.
    if (shell.has_window(main)) {
      auto st = shell.request_close(main);
      (void)st;
    }
    return;
  }
  if (id == "devtools") {
    if (shell.has_window(main)) {
      auto st = shell.open_devtools(main);
      (void)st;
    }
    return;
  }
  // The folder is opened even without a main window; only the error box needs one as its parent.
  if (id == "open_config") {
    // Without a file manager answering, the click would otherwise do
    // nothing visible: the box names the folder so that the user can go there another way.
    if (auto err = open_app_data_dir(shell); err && shell.has_window(main)) {
      auto st = shell.show_message(main, "error", open_config_failure_text(*err));
      (void)st;
    }
    return;
  }
  // Only the main page listens to "menu" (it subscribes at start).
  if (shell.has_window(main)) {
    auto st = shell.emit(main, "menu", Json(id));
    (void)st;
  }
}

}  // namespace zvx
