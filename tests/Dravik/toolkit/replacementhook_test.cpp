#include "Dravik/toolkit/ReplacementHook.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Steps {
  std::function<int()> first;
  std::function<int()> second;
};

// Nothing is in place until a set; a later set takes the place of the
// earlier one, whose stand-ins (and what they hold) go; a reset leaves none.
TEST(ReplacementHook, SetReplaceReset) {
  ReplacementHook<Steps> hook;
  EXPECT_EQ(hook.get(), nullptr);

  auto held = std::make_shared<int>(7);
  hook.set({[held] { return *held; }, nullptr});
  ASSERT_NE(hook.get(), nullptr);
  EXPECT_EQ(hook.get()->first(), 7);
  EXPECT_FALSE(hook.get()->second);
  EXPECT_EQ(held.use_count(), 2);

  hook.set({nullptr, [] { return 2; }});
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_FALSE(hook.get()->first);
  EXPECT_EQ(hook.get()->second(), 2);

  hook.reset();
  EXPECT_EQ(hook.get(), nullptr);
  hook.reset();
  EXPECT_EQ(hook.get(), nullptr);
}

}  // namespace
