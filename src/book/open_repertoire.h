// Opening the repertoire panel.
#pragma once

namespace app {
class VaroviApp;
}

namespace book {

// Opens the repertoire panel and starts its library scan and chart history
// jobs; nothing in Zen Mode. Does nothing yet.
inline void open_repertoire(app::VaroviApp&) {}

}  // namespace book
