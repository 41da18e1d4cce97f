// One worksheet as a Qt table model, for both Qt window libraries: the
// workbook window of the run (editable, over the held workbook) and the
// read-only view of another table's workbook.
//
// A cell shows its displayed text (the workbook engine's text under its
// number format); numbers are right-aligned; the unlocked cells of a
// protected sheet (the input cells of a report) are tinted; the headings are
// the column letters and the row numbers. A subclass says which sheet is
// shown and how far (SetExtent).
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <cstdint>

#include "workbook/cell_ref.h"
#include "workbook/error.h"
#include "workbook/sheet.h"

namespace tally::ui {

class SheetModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  //! The tint of an input cell.
  static QColor InputCellColour() { return {255, 255, 224}; }

  //! The cell of a model index (row and column from 1).
  static workbook::CellRef RefOf(const QModelIndex& index) {
    return workbook::CellRef{static_cast<std::uint32_t>(index.row() + 1),
                             static_cast<std::uint32_t>(index.column() + 1)};
  }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : cols_; }

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    const workbook::Sheet* sheet = index.isValid() ? Shown() : nullptr;
    if (sheet == nullptr) return {};
    const workbook::CellRef ref = RefOf(index);
    try {
      switch (role) {
        case Qt::DisplayRole:
          return QString::fromStdString(sheet->Text(ref));
        case Qt::TextAlignmentRole: {
          const bool number = sheet->Value(ref).type == workbook::CellType::Number;
          return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
        }
        case Qt::BackgroundRole:
          if (sheet->IsProtected() && !sheet->IsLocked(ref)) return InputCellColour();
          return {};
        default:
          return {};
      }
    } catch (const workbook::Error&) {
      return {};  // a cell the engine cannot show stays empty
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) {
      return QString::fromStdString(workbook::ColumnLetters(static_cast<std::uint32_t>(section + 1)));
    }
    return QString::number(section + 1);
  }

 protected:
  //! The sheet shown, or null when there is none to show.
  virtual const workbook::Sheet* Shown() const = 0;
  //! The rows and columns shown (set inside a model reset).
  void SetExtent(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
  }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

 private:
  int rows_ = 0;
  int cols_ = 0;
};

}  // namespace tally::ui
