// The one message-box seam. The application installs a host that shows real
// boxes; tests install one that answers and records every box in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process_state.h"

namespace quorix {

enum class BoxIcon { None, Error, Warning, Information, Question };
enum class BoxButtons { Ok, OkCancel, YesNoCancel };
enum BoxAnswer { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// The caption of the application's standard box.
inline constexpr const char* kAppTitle = "Quorix Management Utility";

class CWnd;  // owner window; nullptr means no owner

struct BoxRequest {
  CWnd* owner = nullptr;
  std::string text;
  std::string caption;
  BoxIcon icon = BoxIcon::None;
  BoxButtons buttons = BoxButtons::Ok;
};

class MessageBoxHost {
 public:
  virtual ~MessageBoxHost() = default;
  virtual int Show(const BoxRequest& box) = 0;
};

// Shows a box through the installed host; returns kIdOk or kIdCancel, or for
// YesNoCancel kIdYes, kIdNo or kIdCancel.
int MessageBox(CWnd* owner, const std::string& text, const std::string& caption,
               BoxIcon icon = BoxIcon::None, BoxButtons buttons = BoxButtons::Ok);
// The application's standard box: application title, warning icon.
int AppMessageBox(CWnd* owner, const std::string& text);

}  // namespace quorix
