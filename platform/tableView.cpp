#include "platform/tableView.h"

#include "platform/stage.h"

namespace platform {

TableViewPtr TableView::create(const GroupPtr& parent, const ScrollViewOptions& o) {
  TableViewPtr v(new TableView());
  v->build(o);
  (parent ? parent : stage::root())->insert(v);
  return v;
}

std::size_t TableView::insertRow(const TableRow& spec) {
  Row r;
  r.spec = spec;
  r.top = bottom_;
  const double w = options().width;
  r.group = newGroup(content());
  r.group->setPosition(0, r.top);
  r.background = newRect(r.group, w / 2, spec.height / 2, w, spec.height);
  r.background->setFillColor(spec.rowColor);
  r.background->setHitTestable(true);
  if (spec.onRender) spec.onRender(r.group, w, spec.height);
  // The separator runs along the row's bottom edge, above its content.
  auto line = newRect(r.group, w / 2, spec.height - 0.5, w, 1);
  line->setFillColor(spec.lineColor);
  line->name = "separator";
  bottom_ += spec.height;
  setContentHeight(bottom_);
  rows_.push_back(std::move(r));
  return rows_.size() - 1;
}

int TableView::rowAt(double cx, double cy) const {
  double lx, ly;
  content()->contentToLocal(cx, cy, lx, ly);
  if (lx < 0 || lx > options().width) return -1;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (ly >= rows_[i].top && ly < rows_[i].top + rows_[i].spec.height) return int(i);
  return -1;
}

void TableView::paintRow(int i, bool pressed) {
  if (i < 0 || std::size_t(i) >= rows_.size()) return;
  auto& r = rows_[std::size_t(i)];
  r.background->setFillColor(pressed ? r.spec.pressedColor : r.spec.rowColor);
}

void TableView::onPress(double cx, double cy) {
  // A press outside the clip (under the mask) is on no row.
  double vx, vy;
  contentToLocal(cx, cy, vx, vy);
  const auto c = clipRect();
  pressed_ = (vx >= c.xMin && vx <= c.xMax && vy >= c.yMin && vy <= c.yMax) ? rowAt(cx, cy) : -1;
  paintRow(pressed_, true);
}

void TableView::onPressCancelled() {
  paintRow(pressed_, false);
  pressed_ = -1;
}

void TableView::onRelease(double cx, double cy) {
  const int was = pressed_;
  paintRow(pressed_, false);
  pressed_ = -1;
  if (was < 0 || rowAt(cx, cy) != was) return;
  // The handler may remove this view; keep it alive until the call returns.
  auto keep = shared_from_this();
  if (onRowRelease_) onRowRelease_(std::size_t(was));
}

}  // namespace platform
