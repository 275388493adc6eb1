/*
 * Maps a result code to its fixed box text; any code outside 1 to 6, zero included, gets the
 * default text.
 */
#include "protocol/result_message.h"

#include "protocol/mgmt.h"

namespace quorix {

std::string ResultMessage(uint8_t result) {
  switch (result) {
    case 1:
      return "protocol version Error";
    case 2:
      return "Password incorrect.";
    case 3:
      return "command Error";
    case 4:
      return "Parameters Error";
    case 5:
      return "Acl Error";
    case 6:
      return "Dynamic allocate IP fail";
    default:
      return "Unknow error";
  }
}

}  // namespace quorix
