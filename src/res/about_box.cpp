/*
 * Builds the About box's template on the first call and hands out the same constant object from
 * then on.
 */
#include "res/about_box.h"

#include "res/main_window.h"

namespace quorix {

namespace {

using K = ControlKind;

// The notice label starts empty and the version label holds only the program's name, without a
// version number.
DialogTemplate BuildAboutBox() {
  DialogTemplate t;
  t.id = kAboutDialogResource;
  t.title = "About";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.cx = 310;
  t.cy = 69;
  t.controls = {
      {kNoId, K::Icon, "", {11, 17, 20, 20}, 0, 0, kIconApplication},
      {kIdAboutVersion, K::Label, "Quorix Management Utility", {40, 10, 260, 8}},
      {kIdAboutNotice, K::Label, "", {40, 25, 260, 8}},
      {kIdOkButton, K::DefPushButton, "OK", {253, 48, 50, 14}},
  };
  return t;
}

}  // namespace

const DialogTemplate& AboutBoxTemplate() {
  static const DialogTemplate t = BuildAboutBox();
  return t;
}

}  // namespace quorix
