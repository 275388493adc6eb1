/*
 * Four line edits in one frame act as a single dotted address box. Typing passes each field's
 * validator, then goes out through onFieldEdited, and a third digit moves the focus on. Text
 * coming from the model enters through SetFields, which does neither. An event filter sees key
 * presses before the fields do and handles the moves between them.
 */
#include "qt/ip_address_edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>

namespace quorix {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  // Blank must match so a field can be cleared. After "25" a "6" is refused, and after "30" any
  // third digit is, so such a field stays at two digits and does not advance by itself.
  static const QRegularExpression octet(
      QStringLiteral("^(25[0-5]|2[0-4][0-9]|1[0-9]{2}|[0-9]{1,2})?$"));
  for (int i = 0; i < 4; ++i) {
    auto* f = new QLineEdit(this);
    f->setValidator(new QRegularExpressionValidator(octet, f));
    f->setMaxLength(3);
    f->setAlignment(Qt::AlignCenter);
    f->setFrame(false);
    f->installEventFilter(this);
    fields_[i] = f;
    layout->addWidget(f, 1);
    if (i < 3) {
      auto* dot = new QLabel(QStringLiteral("."), this);
      dot->setAlignment(Qt::AlignCenter);
      layout->addWidget(dot);
    }
    // textEdited fires for user edits but not for setText, which keeps SetFields from echoing back
    // or moving the focus.
    connect(f, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      if (onFieldEdited) onFieldEdited(i, text);
      // A full octet moves on to the next field, as the desktop control does.
      if (text.size() == 3 && i < 3) {
        fields_[i + 1]->setFocus();
        fields_[i + 1]->selectAll();
      }
    });
  }
  setFocusProxy(fields_[0]);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
}

void IpAddressEdit::SetFields(const std::string (&fields)[4]) {
  for (int i = 0; i < 4; ++i) {
    QString text = QString::fromStdString(fields[i]);
    // Setting equal text would still move the cursor to the end while the user types.
    if (fields_[i]->text() != text) fields_[i]->setText(text);
  }
}

void IpAddressEdit::SetReadOnly(bool readOnly) {
  for (auto* f : fields_) f->setReadOnly(readOnly);
}

void IpAddressEdit::SetAccessibleBaseName(const QString& name) {
  setAccessibleName(name);
  for (int i = 0; i < 4; ++i)
    fields_[i]->setAccessibleName(QStringLiteral("%1, field %2").arg(name).arg(i + 1));
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 4; ++i) {
      if (watched != fields_[i]) continue;
      // "." moves to the next field, Backspace in an empty field to the previous.
      if (key->text() == QStringLiteral(".") && i < 3) {
        fields_[i + 1]->setFocus();
        fields_[i + 1]->selectAll();
        // Consumed here, so the field never receives the dot.
        return true;
      }
      if (key->key() == Qt::Key_Backspace && fields_[i]->text().isEmpty() && i > 0) {
        fields_[i - 1]->setFocus();
        // The cursor lands after the last digit with nothing selected; this key press deletes
        // nothing, the next Backspace does.
        fields_[i - 1]->end(false);
        return true;
      }
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace quorix
