#include "platform/storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/device.h"
#include "platform/engine_p.h"

namespace platform::storage {

namespace {
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A file written aside is the target's name and this, the X's made letters (or digits).
const QString kAsideSuffix = ".XXXXXX";

// A plain file of the user's alone that already holds exactly these bytes: writing it again
// would change nothing but cost a flush to the disk (start-up writes each state file back).
bool holdsAlready(const std::string& path, const std::string& data) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0 ||
      st.st_uid != ::geteuid() || std::size_t(st.st_size) != data.size())
    return false;
  QFile file(qs(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray b = file.read(qint64(data.size()) + 1);
  return std::size_t(b.size()) == data.size() && std::equal(data.begin(), data.end(), b.constData());
}

bool writtenAside(const QString& name) {
  static const QRegularExpression aside("^[^.].*\\.[^.]+\\.[A-Za-z0-9]{6}$");
  return aside.match(name).hasMatch();
}
}  // namespace

std::string folderPath(Folder f) {
  const auto& cfg = engineState().cfg;
  return f == Folder::Documents ? cfg.documentsDir : cfg.resourcesDir;
}

std::string pathFor(const std::string& name, Folder f) { return folderPath(f) + "/" + name; }

std::optional<std::string> read(const std::string& name, Folder f, std::size_t maxBytes) {
  const QString path = qs(pathFor(name, f));
  // Opening a FIFO would wait for a writer forever; a device may never end.
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  if (std::size_t(info.size()) > maxBytes) {
    log::warn(name + " is larger than " + std::to_string(maxBytes) + " bytes");
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray b = file.read(qint64(maxBytes) + 1);
  if (file.error() != QFileDevice::NoError || std::size_t(b.size()) > maxBytes) return std::nullopt;
  return std::string(b.constData(), std::size_t(b.size()));
}

bool write(const std::string& name, const std::string& data) {
  // Written aside in the same folder, then renamed over the name: a crash leaves the old file
  // or the new one, and a link in the name's place is replaced rather than followed.
  const std::string target = pathFor(name, Folder::Documents);
  if (holdsAlready(target, data)) return true;
  QTemporaryFile file(qs(target) + kAsideSuffix);
  file.setAutoRemove(true);
  if (!file.open()) {
    log::warn("cannot write " + name + ": " + file.errorString().toStdString());
    return false;
  }
  const bool written = file.write(data.data(), qint64(data.size())) == qint64(data.size()) && file.flush() &&
                       ::fsync(file.handle()) == 0;
  if (!written) {
    log::warn("cannot write " + name + ": " + file.errorString().toStdString());
    return false;
  }
  const QByteArray aside = file.fileName().toUtf8();
  file.close();
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(aside.toStdString()), std::filesystem::path(target), ec);
  if (ec) {
    log::warn("cannot write " + name + ": " + ec.message());
    return false;
  }
  file.setAutoRemove(false);  // the file now carries the target's name
  return true;
}

void removeStaleTemporaries() {
  const QDir folder(qs(folderPath(Folder::Documents)));
  // Links are left alone, and so is anything but a plain file.
  for (const QFileInfo& f : folder.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
    if (!writtenAside(f.fileName())) continue;
    if (QFile::remove(f.filePath())) log::warn("removed " + f.fileName().toStdString() + ", left by a write cut short");
  }
}

bool remove(const std::string& name) { return QFile::remove(qs(pathFor(name, Folder::Documents))); }

bool exists(const std::string& name, Folder f) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(pathFor(name, f), ec));
}

bool rename(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(pathFor(from, Folder::Documents), pathFor(to, Folder::Documents), ec);
  return !ec;
}

std::string setAside(const std::string& name, const std::string& tag) {
  std::string to = name + "." + tag;
  for (int n = 2; exists(to) && n < 1000; ++n) to = name + "." + tag + "." + std::to_string(n);
  std::error_code ec;
  std::filesystem::rename(pathFor(name), pathFor(to), ec);
  if (ec) return "";
  log::warn("kept " + name + " aside as " + to);
  return to;
}

}  // namespace platform::storage
