// The Qt event loop watching registered loopback sockets (127.0.0.1) itself.
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <thread>
#include <vector>

#include "gui_fixture.h"
#include "net/socket_events.h"
#include "platform/wnd.h"
#include "qt/qt_socket_watch.h"
#include "support/loopback_socket.h"
#include "support/queued_gui_dispatcher.h"

namespace quorix::test {
namespace {

class RecordingWindow : public CDialog {
 public:
  RecordingWindow() : CDialog(DialogTemplate{}) {}
  std::vector<int> messages;

 protected:
  void WindowProc(int message, uintptr_t, intptr_t lParam) override {
    if (lParam == 1) messages.push_back(message);
  }
};

struct Loopback {
  uint16_t port = 0;
  int fd = LoopbackSocket(port);
  ~Loopback() {
    if (fd >= 0) close(fd);
  }
  void SendTo(const Loopback& to, uint8_t byte) const { quorix::SendTo(fd, to.port, byte); }
};

// Runs the Qt loop until the window holds count messages or ms pass.
void RunLoop(const RecordingWindow& w, size_t count, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && w.messages.size() < count) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

TEST(QtSocketWatch, DeliversEachDatagramOnceTheLastOneWasRead) {
  App();
  QueuedGuiDispatcher gui;
  RecordingWindow window;
  Loopback mine, peer;
  QtSocketWatch watch;
  ASSERT_TRUE(AsyncSelect().Register(mine.fd, &window, 33276));
  peer.SendTo(mine, 1);
  peer.SendTo(mine, 2);
  RunLoop(window, 1, 2000);
  ASSERT_EQ(window.messages, std::vector<int>{33276});
  // Not read: the loop stays quiet although data is queued.
  RunLoop(window, 2, 100);
  EXPECT_EQ(window.messages.size(), 1u);
  uint8_t byte = 0;
  SourceAddress from;
  ASSERT_EQ(ReceiveFrom(mine.fd, {&byte, 1}, from), 1);
  EXPECT_EQ(byte, 1);
  RunLoop(window, 2, 2000);
  EXPECT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(gui.RunPending(), 0);  // nothing went through the notification's own thread
  ASSERT_EQ(ReceiveFrom(mine.fd, {&byte, 1}, from), 1);
  AsyncSelect().Unregister(mine.fd);
}

TEST(QtSocketWatch, SeesASocketRegisteredOnAnotherThread) {
  App();
  QueuedGuiDispatcher gui;
  RecordingWindow window;
  Loopback mine, peer;
  QtSocketWatch watch;
  std::thread([&] { AsyncSelect().Register(mine.fd, &window, 33280); }).join();
  peer.SendTo(mine, 7);
  RunLoop(window, 1, 2000);
  EXPECT_EQ(window.messages, std::vector<int>{33280});
  AsyncSelect().Unregister(mine.fd);
}

// The interface watcher closes a socket and opens one that gets the same number
// while the loop runs: Qt has switched the old notifier off by then.
TEST(QtSocketWatch, ASocketWithTheNumberOfAClosedOneIsWatched) {
  App();
  QueuedGuiDispatcher gui;
  RecordingWindow window;
  Loopback peer;
  auto old = std::make_unique<Loopback>();
  QtSocketWatch watch;
  const int number = old->fd;
  ASSERT_TRUE(AsyncSelect().Register(number, &window, 33276));
  close(old->fd);  // closed before the loop learnt of it
  old->fd = -1;
  RunLoop(window, 1, 50);
  Loopback fresh;
  if (fresh.fd != number) GTEST_SKIP() << "the descriptor number was not reused";
  std::thread([&] {
    AsyncSelect().Unregister(number);
    AsyncSelect().Register(fresh.fd, &window, 33280);
  }).join();
  peer.SendTo(fresh, 9);
  RunLoop(window, 1, 2000);
  EXPECT_EQ(window.messages, std::vector<int>{33280});
  AsyncSelect().Unregister(fresh.fd);
}

}  // namespace
}  // namespace quorix::test
