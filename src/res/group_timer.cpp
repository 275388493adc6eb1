/*
 * Describes the prompt for the group interval, built once and then shared as a constant.
 */
#include "res/group_timer.h"

#include "res/control_builders.h"

namespace quorix {

namespace {

using namespace res;

DialogTemplate MakeGroupTimer() {
  DialogTemplate t;
  t.id = kGroupTimerResource;
  t.title = "Group Interval";
  t.fontFace = "System";
  t.fontPoints = 10;
  t.cx = 119;
  t.cy = 85;
  t.keys = KeyRule::Standard;
  // The range is only a text here. The limit of 4 characters leaves room for 1225 but also lets
  // 9999 in, so the template does not enforce it. The range label is written out in full because
  // Label() sets no style and this one needs two lines.
  t.controls = {
      ControlTemplate{kNoId,
                      ControlKind::Label,
                      "Disable : 0\nEnable  : 120-1225 ",
                      {14, 10, 63, 19},
                      kStyleMultiline,
                      0,
                      0},
      Label(kNoId, "Group Interval", {13, 37, 47, 13}),
      Edit(kIdGroupTimerValue, {60, 36, 46, 14}, kEditStyle, 4),
      Button(kIdOkButton, ControlKind::DefPushButton, "OK", {13, 58, 39, 14}),
      Button(kIdCancelButton, ControlKind::PushButton, "Cancel", {68, 58, 38, 14}),
  };
  return t;
}

}  // namespace

const DialogTemplate& GroupTimerTemplate() {
  static const DialogTemplate t = MakeGroupTimer();
  return t;
}

}  // namespace quorix
