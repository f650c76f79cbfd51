// Draws the exporter's icon, three cluster nodes joined by links above a heartbeat trace, and
// writes it as a 32 x 32 ICO file embedded in a C++ source, as the ICO itself, or as a PNG to
// look at.
//
//   make_icon --cpp icon_data.cpp
//   make_icon --ico favicon.ico
//   make_icon --png favicon.png [--scale 8]

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace {

constexpr int kSize = 32;
// Samples per pixel along each axis: shape edges get their coverage as alpha.
constexpr int kSamples = 8;

struct Color {
  double r, g, b, a;  // 0..1, alpha not premultiplied
};

struct Point {
  double x, y;
};

// Distance from p to the segment ab.
double SegmentDistance(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double t =
      std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool InRoundedSquare(Point p, double lo, double hi, double radius) {
  const double cx = std::clamp(p.x, lo + radius, hi - radius);
  const double cy = std::clamp(p.y, lo + radius, hi - radius);
  return std::hypot(p.x - cx, p.y - cy) <= radius;
}

Color Mix(Color a, Color b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// Paints `top` over `bottom`.
Color Over(Color top, Color bottom) {
  const double a = top.a + bottom.a * (1 - top.a);
  if (a == 0) return {0, 0, 0, 0};
  const auto channel = [&](double t, double b) {
    return (t * top.a + b * bottom.a * (1 - top.a)) / a;
  };
  return {channel(top.r, bottom.r), channel(top.g, bottom.g), channel(top.b, bottom.b), a};
}

constexpr Color Rgb(int r, int g, int b, double a = 1) {
  return {r / 255.0, g / 255.0, b / 255.0, a};
}

// The picture at one sample point, in icon coordinates (0..32, y down).
Color Sample(Point p) {
  // The landing page's gradient, from the top left corner to the bottom right one.
  if (!InRoundedSquare(p, 0.5, 31.5, 7)) return {0, 0, 0, 0};
  Color color =
      Mix(Rgb(0x6e, 0x7d, 0xff), Rgb(0x00, 0xb5, 0xe2), std::clamp((p.x + p.y) / 64, 0.0, 1.0));

  const std::array<Point, 3> nodes{{{16, 7}, {8.5, 16.5}, {23.5, 16.5}}};
  const Color white = Rgb(255, 255, 255);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (SegmentDistance(p, nodes[i], nodes[(i + 1) % nodes.size()]) <= 0.8) {
      color = Over(Rgb(255, 255, 255, 0.7), color);
    }
  }
  for (const Point& node : nodes) {
    const double d = std::hypot(p.x - node.x, p.y - node.y);
    if (d <= 3.6) color = Over(Rgb(0x1f, 0x2a, 0x80, 0.55), color);  // a dark rim
    if (d <= 2.9) color = Over(white, color);
  }

  // The heartbeat: a flat trace with one beat in the middle.
  const std::array<Point, 7> trace{
      {{4, 25}, {11.5, 25}, {14, 21}, {17, 29}, {19.5, 23}, {21, 25}, {28, 25}}};
  for (size_t i = 0; i + 1 < trace.size(); ++i) {
    if (SegmentDistance(p, trace[i], trace[i + 1]) <= 1.05) color = Over(white, color);
  }
  return color;
}

// The picture, top row first, each pixel averaged over its samples.
std::vector<Color> Draw() {
  std::vector<Color> pixels;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Color c = Sample({x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples});
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      constexpr double kCount = kSamples * kSamples;
      pixels.push_back(a == 0 ? Color{0, 0, 0, 0} : Color{r / a, g / a, b / a, a / kCount});
    }
  }
  return pixels;
}

uint8_t Byte(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

void PutLittle(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

void PutBig(std::string& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// One 32 x 32 image at 32 bits per pixel: header, directory entry, bitmap header, pixels bottom
// row first, and the AND mask, whose set bits mark the fully transparent pixels.
std::string Ico(const std::vector<Color>& pixels) {
  constexpr uint32_t kPixelBytes = kSize * kSize * 4;
  constexpr uint32_t kMaskBytes = kSize * 4;  // 32 rows of 32 bits
  constexpr uint32_t kImageBytes = 40 + kPixelBytes + kMaskBytes;
  std::string out;
  PutLittle(out, 0, 2);  // reserved
  PutLittle(out, 1, 2);  // an icon
  PutLittle(out, 1, 2);  // one image
  out += static_cast<char>(kSize);
  out += static_cast<char>(kSize);
  out += '\0';            // no palette
  out += '\0';            // reserved
  PutLittle(out, 1, 2);   // planes
  PutLittle(out, 32, 2);  // bits per pixel
  PutLittle(out, kImageBytes, 4);
  PutLittle(out, 6 + 16, 4);  // offset of the image
  PutLittle(out, 40, 4);      // BITMAPINFOHEADER
  PutLittle(out, kSize, 4);
  PutLittle(out, 2 * kSize, 4);  // colour and mask halves
  PutLittle(out, 1, 2);
  PutLittle(out, 32, 2);
  PutLittle(out, 0, 4);  // BI_RGB
  PutLittle(out, kPixelBytes, 4);
  for (int i = 0; i < 4; ++i) PutLittle(out, 0, 4);  // resolution, colours used and important
  for (int y = kSize - 1; y >= 0; --y) {
    for (int x = 0; x < kSize; ++x) {
      const Color& c = pixels[static_cast<size_t>(y * kSize + x)];
      out += static_cast<char>(Byte(c.b));
      out += static_cast<char>(Byte(c.g));
      out += static_cast<char>(Byte(c.r));
      out += static_cast<char>(Byte(c.a));
    }
  }
  for (int y = kSize - 1; y >= 0; --y) {
    for (int x = 0; x < kSize; x += 8) {
      uint8_t bits = 0;
      for (int i = 0; i < 8; ++i) {
        if (Byte(pixels[static_cast<size_t>(y * kSize + x + i)].a) == 0) bits |= 0x80 >> i;
      }
      out += static_cast<char>(bits);
    }
  }
  return out;
}

std::string Chunk(std::string_view type, const std::string& data) {
  std::string chunk;
  PutBig(chunk, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type) + data;
  chunk += body;
  PutBig(chunk, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                            static_cast<uInt>(body.size()))));
  return chunk;
}

// The picture as an RGBA PNG, each pixel drawn as a `scale` x `scale` block.
std::string Png(const std::vector<Color>& pixels, int scale) {
  const int side = kSize * scale;
  std::string raw;
  for (int y = 0; y < side; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < side; ++x) {
      const Color& c = pixels[static_cast<size_t>((y / scale) * kSize + x / scale)];
      for (double v : {c.r, c.g, c.b, c.a}) raw += static_cast<char>(Byte(v));
    }
  }
  std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf packedSize = packed.size();
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
               reinterpret_cast<const Bytef*>(raw.data()),
               static_cast<uLong>(raw.size())) != Z_OK) {
    return "";
  }
  packed.resize(packedSize);
  std::string header;
  PutBig(header, static_cast<uint32_t>(side));
  PutBig(header, static_cast<uint32_t>(side));
  header +=
      "\x08\x06\x00\x00\x00";  // 8 bits per channel, RGBA, deflate, no filter set, no interlace
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", std::string(header.data(), 13)) +
         Chunk("IDAT", packed) + Chunk("IEND", "");
}

std::string CppSource(const std::string& ico) {
  std::string out =
      "// Generated by tools/make_icon.cpp at build time.\n"
      "#include \"internal/server/head/icon.h\"\n\n"
      "namespace morvane::server::head {\n"
      "namespace {\n\n"
      "constexpr unsigned char kIcon[" +
      std::to_string(ico.size()) + "] = {";
  for (size_t i = 0; i < ico.size(); ++i) {
    out += i % 16 == 0 ? "\n    " : " ";
    out += std::to_string(static_cast<unsigned char>(ico[i])) + ",";
  }
  out +=
      "\n};\n\n"
      "}  // namespace\n\n"
      "std::string_view IconFile() {\n"
      "  return {reinterpret_cast<const char*>(kIcon), sizeof kIcon};\n"
      "}\n\n"
      "}  // namespace morvane::server::head\n";
  return out;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  out.close();
  if (!out) std::cerr << "make_icon: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 2 && args.size() != 4) {
    std::cerr << "usage: make_icon --cpp FILE | --ico FILE | --png FILE [--scale N]\n";
    return 2;
  }
  int scale = 1;
  if (args.size() == 4) {
    if (args[2] != "--scale") return 2;
    scale = std::clamp(std::atoi(args[3].c_str()), 1, 32);
  }
  const std::vector<Color> pixels = Draw();
  const std::string ico = Ico(pixels);
  const std::string& mode = args[0];
  if (mode == "--cpp") return WriteFile(args[1], CppSource(ico)) ? 0 : 1;
  if (mode == "--ico") return WriteFile(args[1], ico) ? 0 : 1;
  if (mode == "--png") return WriteFile(args[1], Png(pixels, scale)) ? 0 : 1;
  std::cerr << "make_icon: unknown mode " << mode << "\n";
  return 2;
}
