#include "qt/report_model.h"

#include <QColor>
#include <QIcon>
#include <QTextDocument>

#include "qt/icons.h"
#include "qt/readable_colour.h"
#include "ui/report_ctrl.h"

namespace quorix {
namespace {

// Red sits in the low byte: 0x336699 gives red 0x99 (153), green 0x66 (102) and blue 0x33 (51).
QColor FromColour(Colour c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// A column's cells and its header share its alignment.
int AlignmentFor(int format) {
  return static_cast<int>((format == kFormatCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                          Qt::AlignVCenter);
}

}  // namespace

ReportModel::ReportModel(CListCtrl& list, QObject* parent)
    : QAbstractTableModel(parent),
      list_(list),
      report_(dynamic_cast<const CReportCtrl*>(&list)),
      rows_(list.GetItemCount()),
      columns_(list.GetColumnCount()) {
  list_.SetObserver(this);
}

ReportModel::~ReportModel() {
  list_.SetObserver(nullptr);
}

void ReportModel::SetBase(const QColor& base) {
  if (base == base_) return;
  base_ = base;
  if (rows_ > 0 && columns_ > 0)
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::ForegroundRole});
}

int ReportModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children in a table.
  return parent.isValid() ? 0 : rows_;
}

int ReportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
  const int row = index.row(), column = index.column();
  if (!index.isValid() || row >= list_.GetItemCount() || column >= list_.GetColumnCount())
    return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(list_.GetItemText(row, column));
    case Qt::ToolTipRole: {
      std::string text = list_.GetItemText(row, column);
      const std::string more = list_.RowToolTip(row);
      if (!more.empty()) text += (text.empty() ? "" : "\n") + more;
      // A switch's texts are outside input: a tag in them must not turn the
      // tooltip into rich text that hides or forges what follows.
      const QString plain = QString::fromStdString(text);
      return Qt::mightBeRichText(plain) ? Qt::convertFromPlainText(plain, Qt::WhiteSpaceNoWrap)
                                        : plain;
    }
    case Qt::DecorationRole: {
      if (column != 0) return {};
      const int image = list_.GetItemImage(row);
      const auto& images = list_.ImageList();
      if (image < 0 || image >= static_cast<int>(images.size())) return {};
      return IconFor(images[image]);
    }
    case Qt::TextAlignmentRole:
      return AlignmentFor(list_.Column(column).format);
    case Qt::ForegroundRole:
      if (report_ && report_->TextColour(row, column) != kSystemText)
        return ReadableOn(FromColour(report_->TextColour(row, column)), base_);
      return {};
    case Qt::BackgroundRole:
      if (report_ && report_->BackColour(row, column) != kSystemWindow)
        return FromColour(report_->BackColour(row, column));
      return {};
    default:
      return {};
  }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= list_.GetColumnCount()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return QString::fromStdString(list_.Column(section).title);
  if (role == Qt::TextAlignmentRole) return AlignmentFor(list_.Column(section).format);
  return {};
}

void ReportModel::ListReset() {
  beginResetModel();
  rows_ = list_.GetItemCount();
  columns_ = list_.GetColumnCount();
  endResetModel();
  // Sent after the reset has ended, because the view then resizes columns and restores the
  // selection that the reset cleared.
  emit structureChanged();
}

void ReportModel::BeginInsertRow(int row) {
  emit rowsMoving();
  beginInsertRows(QModelIndex(), row, row);
}

void ReportModel::EndInsertRow() {
  // The new count must be in place before endInsertRows, whose signal makes views ask for
  // rowCount.
  rows_ = list_.GetItemCount();
  endInsertRows();
  emit rowsMoved();
}

void ReportModel::BeginRemoveRow(int row) {
  // Must come before beginRemoveRows, which already lets the selection model drop the row; the
  // view would otherwise report that as a user's choice.
  emit rowsMoving();
  beginRemoveRows(QModelIndex(), row, row);
}

void ReportModel::EndRemoveRow() {
  rows_ = list_.GetItemCount();
  endRemoveRows();
  emit rowsMoved();
}

void ReportModel::RowChanged(int row) {
  if (row < 0 || row >= rows_) return;
  // The whole row is announced, for example columns 0 to 3 of four; the lower bound avoids column
  // -1 in a list without columns.
  emit dataChanged(index(row, 0), index(row, std::max(columns_ - 1, 0)));
  emit rowStateChanged(row);
}

}  // namespace quorix
