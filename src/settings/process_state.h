// The settings layer's process-wide state: the one settings record, filled from
// define.ecf at start-up and living for the whole run; tests reset it with
// ResetProcessState().
#pragma once

namespace quorix {

struct Settings;

Settings& CurrentSettings();

}  // namespace quorix
