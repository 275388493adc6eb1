// One offscreen QApplication for every gui test, and helpers to find widgets.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

namespace quorix::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "gui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Declared first in a fixture whose members are widgets.
struct AppFirst {
  AppFirst() { App(); }
};

}  // namespace quorix::test
