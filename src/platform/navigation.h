// Which navigations the program's windows let happen. A window shows only
// the program's own pages: its page, and the document frame inside it,
// must never be replaced by anything a document or a drop brings in.
#pragma once

#include <string>

namespace zvx {

enum class Navigation {
  Allow,        // load it in the window
  Refuse,       // keep what the window shows
  OpenOutside,  // keep it, and hand the address to the desktop's browser or mail program
};

// The verdict on a navigation of any frame of a window. Our own pages are
// allowed; the blank page only while the window's page is still loading
// (the frames of a starting page begin blank); everything else (data:,
// blob:, other about: pages, files, the web) is refused, and a link the
// user followed to the web or to mail opens outside.
Navigation navigation_verdict(const std::string& uri, bool page_loading, bool user_link);

// Whether a window's main document may come from this address: only our own pages.
bool main_document_allowed(const std::string& uri);

// Whether the address is one of the program's own pages.
bool is_own_page(const std::string& uri);

}  // namespace zvx
