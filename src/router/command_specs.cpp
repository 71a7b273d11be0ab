// The command table: the 74 commands the page may call, each with its
// argument keys and kinds in decoding order. This table is the whole
// contract between the page and the native side.
#include "router/command_table.h"

namespace zvx {
namespace {

using K = ArgKind;
constexpr bool opt = true;

}  // namespace

const std::vector<CommandSpec>& command_specs() {
  static const std::vector<CommandSpec> specs = {
      // Application shell.
      {"read_text_file", {{"path", K::Path}}},
      {"write_text_file", {{"path", K::Path}, {"contents", K::Text, !opt, /*by_view=*/true}}},
      {"write_bytes_file", {{"path", K::Path}, {"bytes", K::ByteListOrBase64}}},
      {"file_stamp", {{"path", K::Path}}},
      {"unique_path", {{"path", K::Path}}},
      {"app_version", {}},
      {"app_notices", {}},
      {"load_app_json", {{"name", K::Text}}},
      {"save_app_json", {{"name", K::Text}, {"data", K::AnyJson}}},
      {"mark_open_file", {{"path", K::Path, opt}}},
      {"find_open_windows", {{"path", K::Path}}},
      {"spawn_new_window", {{"path", K::Path, opt}, {"cascade", K::Int32, opt}, {"asked", K::Flag, opt}}},
      {"focus_main", {}},
      {"take_pending_open", {}},
      {"pending_open_asked", {}},
      {"filedrop_over_main", {}},
      {"filedrop_offscreen", {}},
      {"set_dirty_state", {{"dirty", K::Flag}, {"name", K::Text}}},
      {"set_printing", {{"on", K::Flag}, {"paper", K::Text, opt}, {"orientation", K::Text, opt}}},
      {"shutdown_hook_state", {}},
      {"open_external", {{"url", K::Text}}},
      {"open_config_folder", {}},
      {"app_data_folder", {}},
      {"open_devtools", {}},
      // AI skill pack.
      {"zentrivo_skill_path", {}},
      {"zentrivo_compact_text", {{"name", K::Text, opt}}},
      // Clipboard, file-manager verb, EPS, folder trees, media, image tools, Markdown.
      {"clipboard_write_text", {{"text", K::Text}}},
      {"clipboard_read_text", {}},
      {"clipboard_read_image", {}},
      {"shell_menu_status", {}},
      {"shell_menu_set", {{"enabled", K::Flag}}},
      // A conversion may run for seconds: off the main thread.
      {"eps_to_image", {{"path", K::Path}, {"maxDim", K::Uint32, opt}}, /*off_main_thread=*/true},
      {"read_dir_tree", {{"path", K::Path}}},
      {"create_dir_tree", {{"base", K::Path}, {"paths", K::PathList}}},
      {"read_file_data_url", {{"path", K::Path}}},
      {"read_image_data_url", {{"path", K::Path}}},
      {"trace_image_to_svg",
       {{"imageBase64", K::Text},
        {"colorMode", K::Text},
        {"hierarchical", K::Text},
        {"mode", K::Text},
        {"filterSpeckle", K::Count},
        {"colorPrecision", K::Int32},
        {"layerDifference", K::Int32},
        {"cornerThreshold", K::Int32},
        {"lengthThreshold", K::Number},
        {"spliceThreshold", K::Int32},
        {"maxSize", K::Uint32, opt},
        {"removeBg", K::Flag},
        {"bgTolerance", K::Byte},
        {"grayscale", K::Flag}}},
      {"remove_bg_to_png",
       {{"imageBase64", K::Text},
        {"tolerance", K::Byte},
        {"feather", K::Flag},
        {"grayscale", K::Flag},
        {"maxSize", K::Uint32, opt}}},
      {"md_to_html", {{"text", K::Text}}},
      {"find_files",
       {{"dir", K::Path}, {"recursive", K::Flag, opt}, {"exts", K::TextList, opt}, {"limit", K::Count, opt}}},
      // Themes, user parts, icons, templates and the manual.
      {"list_color_themes", {}},
      {"save_color_theme", {{"theme", K::AnyJson}}},
      {"delete_color_theme", {{"id", K::Text}}},
      {"open_color_themes_dir", {}},
      {"list_design_themes", {}},
      {"save_design_theme", {{"theme", K::AnyJson}}},
      {"delete_design_theme", {{"id", K::Text}}},
      {"open_design_themes_dir", {}},
      {"list_user_parts", {}},
      {"save_user_part", {{"part", K::AnyJson}}},
      {"delete_user_part", {{"id", K::Text}}},
      {"open_user_parts_dir", {}},
      {"list_user_icons", {}},
      {"save_user_icon", {{"name", K::Text}, {"svg", K::Text}, {"overwrite", K::Flag, opt}}},
      {"delete_user_icon", {{"name", K::Text}}},
      {"open_user_icons_dir", {}},
      {"load_icon_sprites", {}},
      {"list_templates", {}},
      {"save_user_template", {{"category", K::Text}, {"name", K::Text}, {"contents", K::Text}}},
      {"open_templates_dir", {}},
      {"open_manual", {}},
      // Backups and crash recovery.
      // Copying and flushing a large file takes a while; the save's text
      // reaches the window meanwhile (the store's lock orders the copies).
      {"backup_file", {{"path", K::Path}, {"reason", K::Text, opt}}, /*off_main_thread=*/true},
      {"backup_list", {{"limit", K::Count, opt}}},
      {"backup_prune", {{"days", K::Int64}}},
      // A copy's `file` is its key in the store's index, handed back exactly
      // as listed (a name that is not UTF-8 stays in the page's form there).
      {"backup_delete", {{"files", K::TextList}, {"store", K::Text, opt}}},
      {"backup_restore", {{"file", K::Text}, {"store", K::Text, opt}, {"dest", K::Path, opt}}},
      {"open_backup_dir", {{"store", K::Text, opt}}},
      {"check_backup_dir", {{"path", K::Path}}},
      {"claim_backup_dir", {{"path", K::Path}, {"adopt", K::Flag, opt}}},
      {"write_recovery", {{"html", K::Text}, {"name", K::Text}, {"path", K::Path, opt}}},
      {"clear_recovery", {}},
      {"list_recoveries", {}},
      {"read_recovery", {{"pid", K::Uint32}}},
      {"adopt_recovery", {{"pid", K::Uint32}}},
      {"discard_recovery", {{"pid", K::Uint32}}},
  };
  return specs;
}

}  // namespace zvx
