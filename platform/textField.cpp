#include "platform/textField.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPointer>
#include <QTextCursor>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>

#include "platform/clock.h"
#include "platform/engine_p.h"

namespace platform::native {

namespace {
// A multi-line editor that says when the user takes the keyboard away from it.
class BoxEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  std::function<void()> onFocusOut;

 protected:
  void focusOutEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusOutEvent(e);
    if (onFocusOut) onFocusOut();
  }
};
}  // namespace

struct TextField::Native {
  QPointer<QLineEdit> edit;  // a single-line field
  QPointer<BoxEdit> box;     // a multi-line box
  ObjectPtr shown;  // offscreen: the text drawn in the scene instead (a box: a group of lines)
  bool submitted = false;  // a return press is followed by Qt's own end of editing
  bool quiet = false;      // the app takes the keyboard away: no report

  QWidget* widget() const {
    if (edit) return edit.data();
    return box.data();
  }
};

namespace {
QPointer<QWidget> gHost;

// The fields of the current engine; a new engine starts a new list.
struct Registry {
  std::weak_ptr<bool> engine;  // the engine's liveness token
  std::vector<std::weak_ptr<TextField>> fields;
  std::weak_ptr<TextField> focus;
  int frameListener = 0;
};
Registry& registry() {
  static Registry r;
  const auto& alive = engineState().alive;
  if (r.engine.lock() != alive) r = Registry{alive, {}, {}, 0};
  return r;
}

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool shownOnStage(const DisplayObject& o) {
  if (!o.onStage()) return false;
  for (const DisplayObject* p = &o; p; p = p->parent().get())
    if (!p->isVisible()) return false;
  return true;
}

std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}
}  // namespace

TextField::TextField() : native_(std::make_unique<Native>()) {}

namespace {
// A box's lines: its breaks kept, each paragraph wrapped at word ends within `width` (a word
// wider than that stands alone on its line).
std::vector<std::string> wrapLines(const std::string& text, const std::string& font, double size, double width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string line;
    std::size_t i = 0;
    while (i <= paragraph.size()) {
      std::size_t j = paragraph.find(' ', i);
      if (j == std::string::npos) j = paragraph.size();
      const std::string word = paragraph.substr(i, j - i);
      const std::string longer = line.empty() ? word : line + " " + word;
      if (!line.empty() && textWidth(longer, font, size) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
      i = j + 1;
    }
    lines.push_back(line);
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}
}  // namespace

// Without a window the field draws its own text, so pictures of the screen show what was typed.
void placeShownText(TextField& f) {
  const auto self = std::static_pointer_cast<Group>(f.shared_from_this());
  const std::string font = f.font().empty() ? std::string("Calibri") : f.font();
  if (!f.multiline()) {
    auto t = newText(self, f.text(), 0, 0, font, f.fontSize());
    t->setAnchor(0, 0.5);
    t->setPosition(-f.fieldWidth() / 2, 0);
    t->setFillColor(Color{1, 1, 1, 1});
    f.native_->shown = t;
    return;
  }
  auto lines = newGroup(self);
  lines->setPosition(-f.fieldWidth() / 2, -f.fieldHeight() / 2);
  const double step = lineHeight(font, f.fontSize());
  double y = 0;
  for (const auto& l : wrapLines(f.text(), font, f.fontSize(), f.fieldWidth())) {
    if (y + step > f.fieldHeight()) break;  // what the box cannot show
    auto t = newText(lines, l, 0, y, font, f.fontSize());
    t->setAnchor(0, 0);
    t->setFillColor(Color{1, 1, 1, 1});
    y += step;
  }
  f.native_->shown = lines;
}

namespace {
void replaceShownText(TextField& f, ObjectPtr& shown) {
  shown->removeSelf();
  placeShownText(f);
}
}  // namespace

TextField::~TextField() {
  if (QWidget* w = native_ ? native_->widget() : nullptr) {
    if (native_->box) native_->box->onFocusOut = nullptr;
    w->blockSignals(true);
    w->hide();
    w->deleteLater();  // we may be inside one of its signals
  }
}

void TextField::setText(const std::string& t) {
  text_ = t;
  if (native_->shown) {
    if (multiline_) replaceShownText(*this, native_->shown);
    else static_cast<Text&>(*native_->shown).setText(t);
  }
  if (native_->edit) {
    const QSignalBlocker quiet(native_->edit.data());
    native_->edit->setText(qs(t));
  }
  if (native_->box && native_->box->toPlainText() != qs(t)) {
    const QSignalBlocker quiet(native_->box.data());
    native_->box->setPlainText(qs(t));
    native_->box->moveCursor(QTextCursor::End);  // typing goes on where the text ends
    // A text given to a box that is not being typed in shows from its start.
    if (!focused()) native_->box->verticalScrollBar()->setValue(0);
  }
}

void TextField::setFont(const std::string& font, double size) {
  font_ = font;
  fontSize_ = size;
  if (native_->shown) replaceShownText(*this, native_->shown);
  syncTextFields();
}

bool TextField::focused() const {
  auto f = registry().focus.lock();
  return f.get() == this;
}

Bounds TextField::screenFrame() const {
  double x0, y0, x1, y1;
  localToContent(-w_ / 2, -h_ / 2, x0, y0);
  localToContent(w_ / 2, h_ / 2, x1, y1);
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

void TextField::report(TextFieldEvent::Phase phase, const std::string& added) {
  if (!listener_) return;
  auto keep = shared_from_this();  // the listener may remove the field
  auto l = listener_;
  l(TextFieldEvent{phase, text_, added});
}

void TextField::typeText(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = std::min(utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    const std::string ch = utf8.substr(i, n);
    i += n;
    setText(text_ + ch);
    report(TextFieldEvent::Phase::Editing, ch);
  }
}

void TextField::submit() { report(TextFieldEvent::Phase::Submitted); }

void TextField::endEditing() {
  if (focused()) setKeyboardFocus(nullptr);
  report(TextFieldEvent::Phase::Ended);
}

namespace {
// What the user's edit added: the new end of the text, or nothing for a deletion or an edit
// inside it.
std::string addedBy(const std::string& before, const std::string& now) {
  return now.size() > before.size() && now.compare(0, before.size(), before) == 0 ? now.substr(before.size())
                                                                                  : std::string();
}
}  // namespace

constexpr const char* kBoxStyle =
    "QPlainTextEdit { background: rgba(255, 255, 255, 240); color: rgb(31, 59, 77);"
    " selection-background-color: rgb(54, 96, 121); selection-color: white;"
    " border: 2px solid rgb(54, 96, 121); border-radius: 10px; padding: 6px 4px 6px 10px; }"
    "QScrollBar:vertical { background: transparent; width: 10px; margin: 8px 3px 8px 0; }"
    "QScrollBar::handle:vertical { background: rgba(54, 96, 121, 160); border-radius: 3px; min-height: 30px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";

TextFieldPtr makeField(const GroupPtr& parent, double x, double y, double w, double h, bool multiline) {
  auto f = TextFieldPtr(new TextField());
  f->w_ = w;
  f->h_ = h;
  f->multiline_ = multiline;
  f->setPosition(x, y);
  (parent ? parent : stage::root())->insert(f);
  auto& r = registry();
  r.fields.push_back(f);
  if (!r.frameListener) r.frameListener = frames::add([](const FrameEvent&) { syncTextFields(); });

  if (gHost && engineState().cfg.interactive && multiline) {
    auto* box = new BoxEdit(gHost.data());
    box->setFrameShape(QFrame::NoFrame);
    box->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A field that reads as one over the app's light popups: dark text on white (about 7:1),
    // a border, a cursor that shows, and a slim scroll bar in the same colours.
    box->setStyleSheet(kBoxStyle);
    box->setCursorWidth(2);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    f->native_->box = box;
    std::weak_ptr<TextField> weak = f;
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [weak]() {
      auto self = weak.lock();
      if (!self || !self->native_->box) return;
      const std::string text = self->native_->box->toPlainText().toStdString();
      if (text == self->text_) return;
      const std::string added = addedBy(self->text_, text);
      self->text_ = text;
      self->report(TextFieldEvent::Phase::Editing, added);
    });
    box->onFocusOut = [weak]() {
      auto self = weak.lock();
      if (!self || !self->onStage() || self->native_->quiet) return;
      if (self->focused()) registry().focus.reset();
      self->report(TextFieldEvent::Phase::Ended);
    };
  } else if (gHost && engineState().cfg.interactive) {
    auto* edit = new QLineEdit(gHost.data());
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit->setStyleSheet("QLineEdit { background: transparent; color: white; }");
    f->native_->edit = edit;
    std::weak_ptr<TextField> weak = f;
    QObject::connect(edit, &QLineEdit::textEdited, edit, [weak](const QString& now) {
      auto self = weak.lock();
      if (!self) return;
      const std::string text = now.toStdString();
      const std::string added = addedBy(self->text_, text);
      self->text_ = text;
      self->report(TextFieldEvent::Phase::Editing, added);
    });
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [weak]() {
      auto self = weak.lock();
      if (!self || !self->onStage()) return;
      self->native_->submitted = true;
      self->report(TextFieldEvent::Phase::Submitted);
    });
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [weak]() {
      auto self = weak.lock();
      if (!self || !self->onStage()) return;
      if (std::exchange(self->native_->submitted, false)) return;
      if (self->focused()) registry().focus.reset();
      self->report(TextFieldEvent::Phase::Ended);
    });
  } else {
    placeShownText(*f);
  }
  syncTextFields();
  return f;
}

TextFieldPtr newTextField(const GroupPtr& parent, double x, double y, double w, double h) {
  return makeField(parent, x, y, w, h, false);
}

TextFieldPtr newTextBox(const GroupPtr& parent, double x, double y, double w, double h) {
  return makeField(parent, x, y, w, h, true);
}

void setKeyboardFocus(const TextFieldPtr& field) {
  auto& r = registry();
  auto old = r.focus.lock();
  if (old == field) return;
  r.focus = field;
  if (QWidget* w = old ? old->native_->widget() : nullptr) {
    // Taking the keyboard away is the app's doing: the field reports nothing.
    const QSignalBlocker quiet(w);
    old->native_->quiet = true;
    w->clearFocus();
    if (gHost) gHost->setFocus();
    old->native_->quiet = false;
  }
  if (!field) return;
  if (QWidget* w = field->native_->widget()) {
    syncTextFields();
    w->setFocus();
  }
  field->report(TextFieldEvent::Phase::Began);
}

TextFieldPtr focusedTextField() {
  auto f = registry().focus.lock();
  return f && f->onStage() ? f : nullptr;
}

TextFieldPtr shownTextField() {
  if (auto f = focusedTextField()) return f;
  auto& r = registry();
  for (auto it = r.fields.rbegin(); it != r.fields.rend(); ++it)
    if (auto f = it->lock(); f && shownOnStage(*f)) return f;
  return nullptr;
}

void setTextFieldHost(void* qwidget) { gHost = static_cast<QWidget*>(qwidget); }
}  // namespace platform::native

QWidget* platform::hostWidget() { return platform::native::gHost.data(); }

namespace platform::native {

void syncTextFields() {
  if (!haveEngine()) return;
  auto& r = registry();
  std::erase_if(r.fields, [](const std::weak_ptr<TextField>& w) { return w.expired(); });
  if (auto f = r.focus.lock(); f && !f->onStage()) setKeyboardFocus(nullptr);
  const auto& m = engineState().metrics;
  for (auto& w : r.fields) {
    auto f = w.lock();
    QWidget* edit = f ? f->native_->widget() : nullptr;
    if (!edit) continue;
    if (!shownOnStage(*f)) {
      edit->hide();
      continue;
    }
    const Bounds b = f->screenFrame();
    const int x0 = int((b.xMin - m.originX) / m.contentScaleX), y0 = int((b.yMin - m.originY) / m.contentScaleY);
    const int x1 = int((b.xMax - m.originX) / m.contentScaleX), y1 = int((b.yMax - m.originY) / m.contentScaleY);
    edit->setGeometry(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
    QFont font = engineState().font(f->font_.empty() ? std::string("Calibri") : f->font_);
    font.setPixelSize(std::max(1, int(f->fontSize_ / m.contentScaleY)));
    edit->setFont(font);
    edit->show();
    edit->raise();
  }
}

}  // namespace platform::native
