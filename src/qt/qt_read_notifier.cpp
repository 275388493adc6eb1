/*
 * Wraps a read-only socket notifier around a descriptor and forwards each activation to the stored
 * callback; a negative descriptor leaves the object inert.
 */
#include "qt/qt_read_notifier.h"

#include <QSocketNotifier>

namespace quorix {

QtReadNotifier::QtReadNotifier(int fd, std::function<void()> onReadable) {
  if (fd < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this,
                   [call = std::move(onReadable)] { call(); });
}

QtReadNotifier::~QtReadNotifier() {
  if (notifier_) notifier_->setEnabled(false);
}

}  // namespace quorix
