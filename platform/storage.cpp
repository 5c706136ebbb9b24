#include "platform/storage.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "platform/device.h"
#include "platform/engine_p.h"

namespace platform::storage {

namespace {
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

std::string folderPath(Folder f) {
  const auto& cfg = engineState().cfg;
  return f == Folder::Documents ? cfg.documentsDir : cfg.resourcesDir;
}

std::string pathFor(const std::string& name, Folder f) { return folderPath(f) + "/" + name; }

std::optional<std::string> read(const std::string& name, Folder f) {
  QFile file(qs(pathFor(name, f)));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray b = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return std::string(b.constData(), std::size_t(b.size()));
}

bool write(const std::string& name, const std::string& data) {
  // QSaveFile writes beside the target and renames over it on commit.
  QSaveFile file(qs(pathFor(name, Folder::Documents)));
  if (!file.open(QIODevice::WriteOnly)) {
    log::warn("cannot write " + name + ": " + file.errorString().toStdString());
    return false;
  }
  if (file.write(data.data(), qint64(data.size())) != qint64(data.size()) || !file.commit()) {
    log::warn("cannot write " + name + ": " + file.errorString().toStdString());
    file.cancelWriting();
    return false;
  }
  return true;
}

bool remove(const std::string& name) { return QFile::remove(qs(pathFor(name, Folder::Documents))); }

bool exists(const std::string& name, Folder f) { return QFile::exists(qs(pathFor(name, f))); }

bool rename(const std::string& from, const std::string& to) {
  const QString dst = qs(pathFor(to, Folder::Documents));
  QFile::remove(dst);
  return QFile::rename(qs(pathFor(from, Folder::Documents)), dst);
}

std::string setAside(const std::string& name, const std::string& tag) {
  std::string to = name + "." + tag;
  for (int n = 2; exists(to) && n < 1000; ++n) to = name + "." + tag + "." + std::to_string(n);
  if (!QFile::rename(qs(pathFor(name)), qs(pathFor(to)))) return "";
  log::warn("kept " + name + " aside as " + to);
  return to;
}

}  // namespace platform::storage
