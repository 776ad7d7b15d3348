// Stand-ins for two operations of opening and saving documents that the
// file tree's actions need: opening a chart by path asks the explorer worker
// for it, and the tree's state goes into the session. Their full forms
// replace this file.
#include "app/varovi_app.h"

namespace app {

void VaroviApp::open_path(const std::filesystem::path& path) { explorer.request_open(path); }

void VaroviApp::save_workspace_state() {
  session.workspace_root = explorer.root;
  session.expanded_folders = explorer.expanded_paths();
  save_session();
}

}  // namespace app
