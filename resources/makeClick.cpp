// Writes click.wav: a short, soft tap sound, 16-bit mono PCM at 22050 Hz.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
// WAV numbers are little-endian, so the low byte goes first; put32 keeps the same order by writing
// its low half first.
void put16(std::FILE* f, uint16_t v) { std::fputc(v & 0xff, f); std::fputc(v >> 8, f); }
void put32(std::FILE* f, uint32_t v) { put16(f, uint16_t(v & 0xffff)); put16(f, uint16_t(v >> 16)); }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makeClick OUT.wav\n");
    return 2;
  }
  const int rate = 22050;
  // Integer division drops the fraction: 22050 * 45 / 1000 is 992 samples.
  const int n = rate * 45 / 1000;  // 45 ms
  std::vector<int16_t> pcm(static_cast<std::size_t>(n));
  uint32_t noise = 12345;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    // A damped 2.2 kHz tone over a breath of noise: crisp without being harsh.
    noise = noise * 1664525u + 1013904223u;
    const double white = (double(noise >> 8) / double(1u << 24)) * 2 - 1;
    const double env = std::exp(-t * 140.0);
    // A ramp from 0 to 1 over the first 0.25 ms, about six samples, so the sound does not start
    // with a jump.
    const double attack = std::min(1.0, t * 4000.0);
    const double v = attack * env * (0.55 * std::sin(2 * M_PI * 2200 * t) + 0.25 * std::sin(2 * M_PI * 3300 * t) +
                                     0.12 * white * std::exp(-t * 400.0));
    // Clamping before scaling keeps each sample within 24000 either way, which fits int16_t.
    pcm[std::size_t(i)] = int16_t(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 24000));
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  const uint32_t bytes = uint32_t(pcm.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own first 8 bytes: 36 bytes of header follow, then the samples,
  // here 36 + 1984 = 2020.
  put32(f, 36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(f, 16);
  put16(f, 1);
  put16(f, 1);
  put32(f, rate);
  put32(f, rate * 2);
  put16(f, 2);
  put16(f, 16);
  std::fwrite("data", 1, 4, f);
  put32(f, bytes);
  for (int16_t s : pcm) put16(f, uint16_t(s));
  return std::fclose(f) == 0 ? 0 : 1;
}
