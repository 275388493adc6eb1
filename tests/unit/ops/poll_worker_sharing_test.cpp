// The request dialogs copy the selected monitor record while the poll worker
// updates its counters; under ThreadSanitizer an unlocked copy is a race.
#include <atomic>
#include <thread>

#include "ops/change_password.h"
#include "ops/device_operations.h"
#include "ops/dhcp_refresh.h"
#include "ops_fixture.h"

namespace quorix::test {
namespace {

class RequestCopyWhilePolling : public OpsFixture {
 protected:
  // Visits slot 0 as the poll worker does: under the lock, counters atomically.
  void StartPolling() {
    poller_ = std::thread([this] {
      for (int i = 0; i < 200000 && !stop_.load(); ++i) {
        MonitorTableLock lock(MonitorTableMutex());
        AnsweredRef(MonitorTable().slot[0]).store(0);
        MissedPollsRef(MonitorTable().slot[0]).fetch_add(1);
      }
    });
  }
  void TearDown() override {
    stop_.store(true);
    if (poller_.joinable()) poller_.join();
    OpsFixture::TearDown();
  }

  std::thread poller_;
  std::atomic<bool> stop_{false};
};

TEST_F(RequestCopyWhilePolling, PasswordAndDhcpRequestsCopyTheRecordUnderTheLock) {
  DeviceRecord r = Switch("001122334455", "10.1.2.3");
  r.ipMode = kIpDhcp;
  r.versionRevision = 3;
  AddMonitored(r);
  Select(monitorList_, {0});
  StartPolling();
  for (int round = 0; round < 20; ++round) {
    host_.script = [](CDialog& d) {
      d.TypeText(1016, "old");
      d.TypeText(1021, "fresh1");
      d.TypeText(1023, "fresh1");
      d.Click(1032);
    };
    OnChangePassword();
    host_.script = [](CDialog& d) { d.Click(1133); };
    OnDhcpRefresh();
  }
  stop_.store(true);
  poller_.join();
  EXPECT_EQ(sender_.sent.size(), 40u);
  EXPECT_STREQ(PasswordRequest().macText, "001122334455");
  EXPECT_STREQ(DhcpRequest().ipText, "10.1.2.3");
}

}  // namespace
}  // namespace quorix::test
