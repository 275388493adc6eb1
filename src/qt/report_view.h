// The list view of a report list: grid lines and full-row extended selection as
// the list's extended style says, header clicks to the owner, clicks and double
// clicks to the owner, the space bar to the control first.
#pragma once

#include <QTableView>

#include "platform/list_ctrl.h"

namespace quorix {

class ReportModel;

class ReportView : public QTableView {
  Q_OBJECT

 public:
  explicit ReportView(CListCtrl& list, QWidget* parent = nullptr);

  CListCtrl& List() const { return list_; }
  ReportModel* Model() const { return model_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void ApplyStructure();
  bool RowStateDiffers(int row) const;
  void SyncSelectionFromList();
  void UserSelectionChanged();
  void OnDividerDoubleClick(int column);

  CListCtrl& list_;
  ReportModel* model_;
  bool syncing_ = false;
  bool moving_ = false;  // between rowsMoving and rowsMoved
  bool pressed_ = false;
};

}  // namespace quorix
