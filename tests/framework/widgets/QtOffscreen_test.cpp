// The widget tests' platform, and the leak checker's view of it.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "tests/framework/widgets/WidgetTestApp.h"

// The font library keeps its configuration cache for the life of the
// process (Qt never releases it); under the address sanitizer that is
// reported as a leak of the system library, not of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

TEST(QtOffscreen, WidgetTestsRunOnTheOffscreenPlatform) {
  vxtest::widgetApp();
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}

}  // namespace
