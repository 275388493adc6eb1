/*
 * Decides from the claim on the switch ports whether this start goes on, and tells the user why
 * when it does not. EndsBesideOwner tries the cases in order, and the first that fits settles the
 * text and the exit status. SayOwnerPlaceFallback is for a start that goes on with its lock in
 * another folder, so it is called afterwards.
 */
#include "app/second_start.h"

#include <string>

#include "platform/box_queue.h"
#include "platform/message_box.h"
#include "protocol/printable_text.h"
#include "res/main_window.h"

namespace quorix {

// status is written only when the result is true: 0 beside another window, 1 after a box.
bool EndsBesideOwner(const OwnerClaim& claim, int& status) {
  if (claim.owner && claim.owner->ownerFace() == OwnerFace::Window) {
    status = 0;
    return true;
  }
  std::string text;
  if (claim.owner && claim.place && claim.place->shared) {
    // Not the user's to end: the admin's service.
    text = "The switches of this PC are served by the quorix-serve service (pid " +
           std::to_string(claim.owner->ownerPid()) +
           "), so the window cannot open beside it. Stop the service (sudo systemctl stop "
           "quorix-serve), then start " +
           kMainWindowTitle + " again.";
  } else if (claim.owner) {
    text = "The switches of this PC are served by " + PrintableText(claim.owner->ownerName()) +
           " (pid " + std::to_string(claim.owner->ownerPid()) +
           "), so the window cannot open beside it. End it, then start " + kMainWindowTitle +
           " again.";
  } else if (claim.notInGroup) {
    // The first letter is replaced by a capital, as in "the owner" to "The owner". The error must
    // therefore begin with a t and not be empty, since substr(1) throws on an empty string.
    text = "T" + claim.error.substr(1) + ".";
  } else if (claim.refused) {
    // "the owner of the switch ports (...) serves N clients already"
    text = "T" + claim.error.substr(1) + ". Start " + kMainWindowTitle +
           " again when fewer commands run.";
  } else if (claim.busy) {
    const std::string who =
        claim.holder ? " (" + DescribeOwner(claim.holder->name, claim.holder->pid) + ")" : "";
    text = "Another process" + who +
           " holds the switch ports of this PC and does not answer. Start the window again once "
           "it is done.";
  } else if (!claim.lock) {
    MessageBox(nullptr,
               claim.error + "\nThe switch ports are not bound without the one-owner lock.\n" +
                   "The program ends.",
               "Error", BoxIcon::Error);
    status = 1;
    return true;
  } else {
    // The lock is held and no earlier case applied, so the window may open.
    return false;
  }
  MessageBox(nullptr, text, kAppTitle, BoxIcon::Information);
  status = 1;
  return true;
}

void SayOwnerPlaceFallback(const OwnerClaim& claim) {
  if (!claim.place || claim.place->refused.empty()) return;
  PostBoxInTurn(nullptr,
                claim.place->refused + ".\nThe one-owner lock is kept in " + claim.place->folder +
                    " instead.",
                "Warning", BoxIcon::Warning);
}

}  // namespace quorix
