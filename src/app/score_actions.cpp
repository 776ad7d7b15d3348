// The score's edits from the score view's actions. The score view does not
// produce any yet: until it does, every action is taken and has no effect.
#include "app/varovi_app.h"

namespace app {

void VaroviApp::apply_score_action(score_view::ScoreAction) {}

}  // namespace app
