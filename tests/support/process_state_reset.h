// Every layer's process-wide state back to how a fresh process has it, for the
// start of a test: tables, selection, the main window's parts, requests, the
// pending request, the sequence, the settings, the upgrade's target, transfer
// and dialogs. The installed hosts and the transport are left alone: tests
// install their own doubles, which restore the previous ones.
#pragma once

namespace quorix::test {

void ResetProcessState();

}  // namespace quorix::test
