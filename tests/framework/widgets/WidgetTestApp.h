// The one QApplication of a widget test program, on the offscreen platform
// (set before the application is made, so no display is needed).
#pragma once

#include <QApplication>
#include <cstdlib>

namespace vxtest {

inline QApplication& widgetApp() {
  static int argc = 1;
  static char name[] = "widget-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace vxtest
