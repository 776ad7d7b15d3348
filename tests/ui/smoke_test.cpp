/*
 * Draws one frame with an empty view; it passes when the headless pass gets through without
 * crashing.
 */
#include <gtest/gtest.h>
#include "ui/ui.h"
TEST(Smoke, Frame) { ui::Headless h; h.frame([](ui::Context&) {}); }
