// Binds the file-to-data-URL commands into the command table.
#include "dataurl/data_url.h"
#include "dataurl/image_data_url.h"
#include "router/command_table.h"

namespace zvx {

void bind_dataurl_commands(CommandTable& table) {
  table.bind("read_file_data_url", [](const Args& a, CommandContext&) { return read_file_data_url(a.text("path")); });
  table.bind("read_image_data_url", [](const Args& a, CommandContext&) { return read_image_data_url(a.text("path")); });
}

}  // namespace zvx
