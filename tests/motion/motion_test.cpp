/*
 * Checks the timing of motion::reveal: once armed it is active for 0.8 s, its value rises to 1
 * over 0.18 s, and after closing it falls back to 0 over another 0.18 s. The tests set the clock
 * by hand and draw one headless frame per step; trigger and restart arm the record that a later
 * reveal call reads under the same id. A quiet frame comes before each trigger, since a reveal
 * first seen open would be shown at once instead of rising from 0.
 */
#include <gtest/gtest.h>

#include "motion/motion.h"
#include "ui/headless.h"

namespace {

const ui::Id kReveal = ui::Id::key("score_duration_reveal");

struct Reveal {
  ui::Headless h;
  // Keeps the latest result, so several fields of one frame can be checked without drawing
  // another.
  motion::Reveal last;

  motion::Reveal at(double t) {
    h.set_time(t);
    h.frame([&](ui::Context& ctx) { last = motion::reveal(ctx, kReveal); });
    return last;
  }
  void trigger_at(double t, std::optional<ui::Key> key = std::nullopt) {
    h.set_time(t);
    h.frame([&](ui::Context& ctx) { motion::trigger(ctx, kReveal, key); });
  }
};

TEST(Reveal, NeverArmed) {
  Reveal r;
  motion::Reveal v = r.at(1);
  EXPECT_FALSE(v.active);
  EXPECT_EQ(v.value, 0);
  EXPECT_EQ(v.eased, 0);
  EXPECT_EQ(r.h.next_repaint_in(), std::nullopt);
}

TEST(Reveal, ActiveForJustUnderEightTenthsAndAnimated) {
  Reveal r;
  r.at(9);
  r.trigger_at(10);
  EXPECT_EQ(r.h.context().repaint_hub().pending(), 1u);  // trigger asks for a frame
  r.h.context().repaint_hub().take_due(10);
  motion::Reveal v = r.at(10);
  EXPECT_TRUE(v.active);
  EXPECT_EQ(v.value, 0);
  ASSERT_TRUE(r.h.next_repaint_in());
  // The closing frame is scheduled for armed + 0.8 (animation frames are due now).
  r.h.context().repaint_hub().take_due(10);
  r.at(10.09);
  EXPECT_NEAR(r.last.value, 0.5, 1e-4);
  EXPECT_NEAR(r.last.eased, 0.5, 1e-4);
  r.at(10.18);
  EXPECT_NEAR(r.last.value, 1, 1e-5);
  EXPECT_TRUE(r.at(10.79).active);
  EXPECT_NEAR(*r.h.next_repaint_in(), 0.01, 1e-6);  // at least 0.01 s ahead
  EXPECT_FALSE(r.at(10.8).active);
  EXPECT_NEAR(r.last.value, 1, 1e-5);
  EXPECT_NEAR(r.at(10.89).value, 0.5, 1e-4);
  EXPECT_NEAR(r.at(10.98).value, 0, 1e-4);
}

TEST(Reveal, ClosingFrameScheduledWithoutInput) {
  Reveal r;
  r.at(0);
  r.trigger_at(1);
  r.h.context().repaint_hub().take_due(1);
  r.at(1.2);
  auto& hub = r.h.context().repaint_hub();
  // With that gone the closing frame is next: armed at 1, it is due at 1.8, which is 0.6 s after
  // 1.2.
  hub.take_due(1.2);  // the animation's own frame
  ASSERT_TRUE(r.h.next_repaint_in());
  EXPECT_NEAR(*r.h.next_repaint_in(), 0.6, 1e-9);
}

TEST(Reveal, HeldKeyKeepsItActiveUntilReleasePlusWindow) {
  Reveal r;
  r.at(0);
  r.h.key_down(ui::Key::Period);
  r.h.frame([](ui::Context&) {});
  r.trigger_at(1, ui::Key::Period);
  EXPECT_TRUE(r.at(2).active);
  EXPECT_TRUE(r.at(4).active);  // held for 3 s
  r.h.key_up(ui::Key::Period);
  // Armed afresh at 4, the reveal now ends at 4.8 instead of 1.8.
  EXPECT_TRUE(r.at(4).active);  // the release frame re-arms once more
  EXPECT_TRUE(r.at(4.79).active);
  EXPECT_FALSE(r.at(4.801).active);
}

TEST(Reveal, LosingWindowFocusForgetsTheKey) {
  Reveal r;
  r.at(0);
  r.h.key_down(ui::Key::Comma);
  r.h.frame([](ui::Context&) {});
  r.trigger_at(1, ui::Key::Comma);
  EXPECT_TRUE(r.at(1.5).active);
  // No key_up is sent, so the loss of focus alone must drop the key. The frame at 2 arms one last
  // time, which puts the end at 2.8.
  r.h.set_window_focus(false);
  EXPECT_TRUE(r.at(2).active);
  EXPECT_TRUE(r.at(2.79).active);
  EXPECT_FALSE(r.at(2.801).active);
}

TEST(Reveal, RestartKeepsTheKeyAndAsksForNoFrame) {
  Reveal r;
  r.at(0);
  r.h.key_down(ui::Key::Period);
  r.h.frame([](ui::Context&) {});
  r.trigger_at(1, ui::Key::Period);
  // Empties the queue of what the trigger asked for, so that a count of 0 below shows restart
  // added nothing.
  r.h.context().repaint_hub().take_due(100);
  r.h.set_time(1.5);
  r.h.frame([](ui::Context& ctx) { motion::restart(ctx, kReveal); });
  EXPECT_EQ(r.h.context().repaint_hub().pending(), 0u);
  r.h.frame([](ui::Context& ctx) {
    EXPECT_EQ(ctx.memory().get<motion::RevealState>(kReveal)->key, ui::Key::Period);
    EXPECT_EQ(ctx.memory().get<motion::RevealState>(kReveal)->armed_at, 1.5);
  });
  // Without an earlier record there is no key to keep.
  r.h.frame([](ui::Context& ctx) { motion::restart(ctx, ui::Id::key("notation_view_reveal")); });
  EXPECT_EQ(r.h.context().memory().get<motion::RevealState>(ui::Id::key("notation_view_reveal"))->key, std::nullopt);
}

TEST(Reveal, Smoothstep) {
  EXPECT_EQ(motion::smoothstep(0.5f), 0.5f);
  // 3t² - 2t³ at 0.25 is 0.1875 - 0.03125, which a float holds exactly.
  EXPECT_EQ(motion::smoothstep(0.25f), 0.15625f);
  EXPECT_EQ(motion::smoothstep(0), 0);
  EXPECT_EQ(motion::smoothstep(1), 1);
}

}  // namespace
