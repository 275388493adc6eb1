// Read notification on loopback sockets bound to 127.0.0.1.
#include "net/socket_events.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/wnd.h"
#include "support/loopback_socket.h"
#include "support/queued_gui_dispatcher.h"

namespace quorix {
namespace {

struct Delivery {
  int message;
  uintptr_t wParam;
  intptr_t lParam;
};

class RecordingWindow : public CDialog {
 public:
  RecordingWindow() : CDialog(DialogTemplate{}) {}
  std::vector<Delivery> got;

 protected:
  void WindowProc(int message, uintptr_t wParam, intptr_t lParam) override {
    got.push_back({message, wParam, lParam});
  }
};

// Runs the GUI queue until the window holds count deliveries (bounded: 2 s).
void RunUntil(QueuedGuiDispatcher& gui, RecordingWindow& w, size_t count) {
  for (int i = 0; i < 200 && w.got.size() < count; ++i) {
    gui.RunPending();
    if (w.got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(SocketEvents, AnnouncesOnceUntilTheReceiveRearms) {
  QueuedGuiDispatcher gui;
  RecordingWindow window;
  uint16_t port = 0, peerPort = 0;
  int fd = LoopbackSocket(port);
  int peer = LoopbackSocket(peerPort);
  ASSERT_TRUE(AsyncSelect().Register(fd, &window, 33275));
  SendTo(peer, port, 1);
  SendTo(peer, port, 2);
  RunUntil(gui, window, 1);
  ASSERT_EQ(window.got.size(), 1u);
  EXPECT_EQ(window.got[0].message, 33275);
  EXPECT_EQ(window.got[0].wParam, static_cast<uintptr_t>(fd));
  EXPECT_EQ(window.got[0].lParam & 0xFFFF, 1);
  EXPECT_TRUE(AsyncSelect().IsPending(fd));
  // Not announced again while unread, however long we wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  gui.RunPending();
  EXPECT_EQ(window.got.size(), 1u);

  uint8_t buffer[16];
  SourceAddress from;
  ASSERT_EQ(ReceiveFrom(fd, buffer, from), 1);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(from.ipHostOrder, INADDR_LOOPBACK);
  EXPECT_EQ(from.port, peerPort);
  // The second datagram is still queued: the re-arm announces it.
  RunUntil(gui, window, 2);
  ASSERT_EQ(window.got.size(), 2u);
  ASSERT_EQ(ReceiveFrom(fd, buffer, from), 1);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(ReceiveFrom(fd, buffer, from), -1);
  EXPECT_EQ(errno, EAGAIN);

  AsyncSelect().Unregister(fd);
  close(fd);
  close(peer);
}

TEST(SocketEvents, NothingIsDeliveredAfterUnregisterOrForgetWindow) {
  QueuedGuiDispatcher gui;
  RecordingWindow window;
  uint16_t port = 0, peerPort = 0, port2 = 0;
  int fd = LoopbackSocket(port);
  int fd2 = LoopbackSocket(port2);
  int peer = LoopbackSocket(peerPort);
  ASSERT_TRUE(AsyncSelect().Register(fd, &window, 33273));
  ASSERT_TRUE(AsyncSelect().Register(fd2, &window, 33274));
  SendTo(peer, port, 1);
  SendTo(peer, port2, 1);
  // Let the announcements be posted, then withdraw before the GUI runs them.
  for (int i = 0; i < 200 && !(AsyncSelect().IsPending(fd) && AsyncSelect().IsPending(fd2)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  AsyncSelect().Unregister(fd);
  AsyncSelect().ForgetWindow(&window);
  gui.RunPending();
  EXPECT_TRUE(window.got.empty());
  EXPECT_FALSE(AsyncSelect().IsRegistered(fd2));
  close(fd);
  close(fd2);
  close(peer);
}

// Waits (bounded: 2 s) until socket is readable.
bool Readable(int socket) {
  pollfd p{socket, POLLIN, 0};
  return poll(&p, 1, 2000) == 1;
}

TEST(SocketEvents, TheGuiThreadCanWatchTheSocketsItself) {
  QueuedGuiDispatcher gui;
  RecordingWindow window;
  uint16_t port = 0, peerPort = 0;
  int fd = LoopbackSocket(port);
  int peer = LoopbackSocket(peerPort);
  ASSERT_TRUE(AsyncSelect().Register(fd, &window, 33276));
  int changes = 0;
  AsyncSelect().UseGuiThreadWait([&] { ++changes; });
  std::vector<int> watched;
  uint64_t version = 0;
  ASSERT_TRUE(AsyncSelect().WatchedSockets(watched, version));
  EXPECT_EQ(watched, std::vector<int>{fd});
  EXPECT_FALSE(AsyncSelect().WatchedSockets(watched, version));  // nothing changed since

  SendTo(peer, port, 1);
  SendTo(peer, port, 2);
  ASSERT_TRUE(Readable(fd));
  // Delivered by the call itself, on this thread; nothing goes through the queue.
  EXPECT_TRUE(AsyncSelect().DispatchSocket(fd));
  ASSERT_EQ(window.got.size(), 1u);
  EXPECT_EQ(window.got[0].message, 33276);
  EXPECT_EQ(window.got[0].wParam, static_cast<uintptr_t>(fd));
  EXPECT_EQ(window.got[0].lParam & 0xFFFF, 1);
  EXPECT_EQ(gui.RunPending(), 0);
  // Unread: the socket is not watched and a second readiness delivers nothing.
  ASSERT_TRUE(AsyncSelect().WatchedSockets(watched, version));
  EXPECT_TRUE(watched.empty());
  EXPECT_FALSE(AsyncSelect().DispatchSocket(fd));
  EXPECT_EQ(window.got.size(), 1u);

  uint8_t buffer[16];
  SourceAddress from;
  const int before = changes;
  ASSERT_EQ(ReceiveFrom(fd, buffer, from), 1);
  EXPECT_EQ(buffer[0], 1);
  // The receive re-armed it: watched again, the loop is told, the second datagram
  // is delivered.
  EXPECT_GT(changes, before);
  ASSERT_TRUE(AsyncSelect().WatchedSockets(watched, version));
  EXPECT_EQ(watched, std::vector<int>{fd});
  EXPECT_TRUE(AsyncSelect().DispatchSocket(fd));
  EXPECT_EQ(window.got.size(), 2u);

  // Back to our thread: it announces what arrives next through the queue.
  ASSERT_EQ(ReceiveFrom(fd, buffer, from), 1);
  EXPECT_EQ(buffer[0], 2);
  AsyncSelect().UseOwnThread();
  EXPECT_FALSE(AsyncSelect().DispatchSocket(fd));
  SendTo(peer, port, 3);
  RunUntil(gui, window, 3);
  EXPECT_EQ(window.got.size(), 3u);

  AsyncSelect().Unregister(fd);
  close(fd);
  close(peer);
}

TEST(SocketEvents, WhatIsPendingWhenTheGuiTakesOverStaysPendingUntilRead) {
  QueuedGuiDispatcher gui;
  RecordingWindow window;
  uint16_t port = 0, peerPort = 0;
  int fd = LoopbackSocket(port);
  int peer = LoopbackSocket(peerPort);
  ASSERT_TRUE(AsyncSelect().Register(fd, &window, 33273));
  SendTo(peer, port, 1);
  for (int i = 0; i < 200 && !AsyncSelect().IsPending(fd); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(AsyncSelect().IsPending(fd));
  AsyncSelect().UseGuiThreadWait(nullptr);
  std::vector<int> watched;
  uint64_t version = 0;
  AsyncSelect().WatchedSockets(watched, version);
  EXPECT_TRUE(watched.empty());
  // Our thread's announcement still arrives through the queue, once.
  gui.RunPending();
  ASSERT_EQ(window.got.size(), 1u);
  uint8_t buffer[4];
  SourceAddress from;
  ASSERT_EQ(ReceiveFrom(fd, buffer, from), 1);
  ASSERT_TRUE(AsyncSelect().WatchedSockets(watched, version));
  EXPECT_EQ(watched, std::vector<int>{fd});
  AsyncSelect().UseOwnThread();
  AsyncSelect().Unregister(fd);
  close(fd);
  close(peer);
}

}  // namespace
}  // namespace quorix
