#pragma once
// A table view: rows stacked top to bottom in a scrolling view, each drawn by its own render
// function, shown in a pressed colour while a finger rests on it, with separator lines.
// A touch released on a row without scrolling reports that row.
#include <functional>
#include <vector>

#include "platform/scrollView.h"

namespace platform {

struct TableRow {
  double height = 60;
  Color rowColor{1, 1, 1, 1};
  Color pressedColor{0.8, 0.8, 0.8, 1};
  Color lineColor{0.8, 0.8, 0.8, 1};
  // Draws the row's content into its group (origin at the row's top-left, rowWidth wide).
  std::function<void(const GroupPtr& row, double rowWidth, double rowHeight)> onRender;
};

class TableView;
using TableViewPtr = std::shared_ptr<TableView>;

class TableView : public ScrollView {
 public:
  static TableViewPtr create(const GroupPtr& parent, const ScrollViewOptions& o);

  // Appends a row at the bottom; returns its index from 0.
  std::size_t insertRow(const TableRow& row);
  std::size_t numRows() const { return rows_.size(); }
  const GroupPtr& rowGroup(std::size_t i) const { return rows_.at(i).group; }
  // The row under a content point, or -1.
  int rowAt(double cx, double cy) const;
  // -1 when no row is pressed.
  int pressedRow() const { return pressed_; }
  void setOnRowRelease(std::function<void(std::size_t)> f) { onRowRelease_ = std::move(f); }

 protected:
  TableView() = default;
  void onPress(double cx, double cy) override;
  void onPressCancelled() override;
  void onRelease(double cx, double cy) override;

 private:
  struct Row {
    TableRow spec;
    GroupPtr group;
    ShapePtr background;
    double top = 0;
  };
  void paintRow(int i, bool pressed);
  std::vector<Row> rows_;
  double bottom_ = 0;
  int pressed_ = -1;
  std::function<void(std::size_t)> onRowRelease_;
};

}  // namespace platform
