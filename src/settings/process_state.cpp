/*
 * Creates the settings on first call; later calls return the same object.
 */
#include "settings/process_state.h"

#include "settings/settings.h"

namespace quorix {

Settings& CurrentSettings() {
  static Settings settings;
  return settings;
}

}  // namespace quorix
