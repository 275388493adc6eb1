// The firmware layer's process-wide state: the firmware path kept between
// openings of the upgrade dialog, the upgrade dialogs opened so far, the
// upload session the TFTP read notifications go to, the verification after an
// upload and whether uploads send on a thread of their own. Each lives for the
// whole run; tests reset them with ResetProcessState().
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quorix {

class Firmware_Upgrade;
class UpgradeVerification;
class UploadSession;

std::string& FirmwarePathKept();
// Ended dialogs are released at the next opening (once none of their boxes is
// open or waiting).
std::vector<std::unique_ptr<Firmware_Upgrade>>& FirmwareDialogs();
UpgradeVerification& Verification();
// The one session whose upload reads the TFTP sockets, by their notifications
// or on its thread; nullptr: none.
UploadSession*& TftpSession();
// Off by default: the dialog then runs its upload on the GUI thread alone. Only
// for a GUI dispatcher that queues (transfer_thread.h).
void UseTransferThread(bool use);
bool TransferThreadInUse();

}  // namespace quorix
