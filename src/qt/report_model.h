// A table model over a list control's rows and columns: cell texts, the item
// image in the first column, the text colours of a report list.
#pragma once

#include <QAbstractTableModel>
#include <QColor>

#include "platform/list_ctrl.h"

namespace quorix {

class CReportCtrl;

class ReportModel : public QAbstractTableModel, public ListObserver {
  Q_OBJECT

 public:
  explicit ReportModel(CListCtrl& list, QObject* parent = nullptr);
  ~ReportModel() override;

  CListCtrl& List() const { return list_; }
  // The base colour the rows are drawn on: text colours are made readable on it.
  void SetBase(const QColor& base);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // ListObserver
  void ListReset() override;
  void RowChanged(int row) override;
  void BeginInsertRow(int row) override;
  void EndInsertRow() override;
  void BeginRemoveRow(int row) override;
  void EndRemoveRow() override;
  void ViewStateChanged() override { emit viewStateChanged(); }

 signals:
  // After the columns, order or styles changed: the view re-reads selection
  // and column widths.
  void structureChanged();
  void rowStateChanged(int row);
  // Around one row's insertion or removal: the selection model follows it on
  // its own, and the view must not hand that back to the list meanwhile.
  void rowsMoving();
  void rowsMoved();
  // The sort arrow or the filter of the list changed.
  void viewStateChanged();

 private:
  CListCtrl& list_;
  const CReportCtrl* report_;
  int rows_ = 0;
  int columns_ = 0;
  QColor base_ = Qt::white;
};

}  // namespace quorix
