#pragma once
// Shared test fixtures: an engine alone, or the whole app in the simulator.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "app/boot.h"
#include "platform/engine.h"
#include "sim/simulator.h"

namespace testing_support {

// An unused loopback address for the connectivity probe: nothing ever answers there.
inline const char* kDeadProbe = "http://127.0.0.1:9/";

// A temporary documents folder with helpers to read and write its files.
struct Docs {
  QTemporaryDir dir;
  std::string path() const { return dir.path().toStdString(); }
  std::string file(const std::string& name) const { return path() + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    QFile f(QString::fromStdString(file(name)));
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), qint64(text.size()));
  }
  std::string read(const std::string& name) const {
    QFile f(QString::fromStdString(file(name)));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
  }
  bool exists(const std::string& name) const { return QFile::exists(QString::fromStdString(file(name))); }
};

// The platform alone, on a temporary documents folder and the build's resources.
struct EngineFixture {
  Docs docs;
  std::unique_ptr<platform::Engine> engine;
  explicit EngineFixture(int w = 1024, int h = 768) {
    platform::EngineConfig cfg;
    cfg.documentsDir = docs.path();
    cfg.resourcesDir = boot::defaultResourcesDir();
    cfg.windowWidth = w;
    cfg.windowHeight = h;
    cfg.seed = 7;
    cfg.startTime = platform::DateTime{2026, 12, 23, 9, 7, 5};
    engine = std::make_unique<platform::Engine>(cfg);
  }
};

// Simulator options for a test: fixed time and seed, the probe on a dead loopback port.
inline sim::Options simOptions(const Docs& docs, int w = 1024, int h = 768) {
  sim::Options o;
  o.documents = docs.path();
  o.width = w;
  o.height = h;
  o.now = platform::DateTime{2026, 12, 23, 9, 7, 5};
  o.seed = 7;
  o.edition = platform::Json{{"probeURL", kDeadProbe}, {"serverName", "127.0.0.1:9"}};
  return o;
}

}  // namespace testing_support
