// The IP address control: four octet fields of up to three digits, 0 to 255;
// a blank field reads as 0. The dialog model holds the fields as typed.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <array>
#include <functional>

namespace quorix {

class IpAddressEdit : public QFrame {
  Q_OBJECT

 public:
  explicit IpAddressEdit(QWidget* parent = nullptr);

  QLineEdit* Field(int i) const { return fields_[i]; }
  // Shows the model's fields without telling the model back.
  void SetFields(const std::string (&fields)[4]);
  void SetReadOnly(bool readOnly);
  void SetAccessibleBaseName(const QString& name);
  // Called when the user edits field i.
  std::function<void(int field, const QString& text)> onFieldEdited;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<QLineEdit*, 4> fields_{};
};

}  // namespace quorix
