/*
 * Checks the favicon handler and the ICO file it serves. The handler must answer with the bytes of
 * IconFile() whatever the method, and those bytes must form one consistent image. One test reads
 * the header fields at fixed offsets through Little, the other compares each pixel's alpha with
 * its bit in the mask. Both assert the file size first, because they index straight into the
 * bytes.
 */
#include "internal/server/head/favicon.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "internal/server/head/icon.h"
#include "platform/http/recorder.h"

namespace morvane::server::head {
namespace {

constexpr size_t kIconBytes = 4286;
// The file header takes 6 bytes, the single directory entry 16 and the bitmap header 40, so the
// pixels start at 62.
constexpr size_t kPixelsAt = 6 + 16 + 40;
// The pixels take 4096 bytes, which puts the mask at 4158. Its 32 rows of 4 bytes add 128 and end
// at 4286, which is kIconBytes.
constexpr size_t kMaskAt = kPixelsAt + 32 * 32 * 4;

// Reads an unsigned little-endian number of at most 4 bytes; a wider one would shift past the 32
// bits of the result. The bytes A8 10 give 0xA8 + 0x1000 = 4264. The cast to unsigned char keeps
// bytes from 0x80 up from being sign-extended.
uint32_t Little(std::string_view bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  return value;
}

TEST(FaviconTest, ServesTheIconForAnyMethod) {
  favicon handler;
  for (const char* method : {"GET", "POST", "DELETE"}) {
    httpd::Request request;
    request.method = method;
    request.target = request.path = "/favicon.ico";
    httpd::ResponseRecorder recorder;
    handler.ServeHTTP(recorder, request);
    EXPECT_EQ(recorder.Status(), 200) << method;
    EXPECT_EQ(recorder.SentHeader().Get("Content-Type"), "image/x-icon") << method;
    EXPECT_EQ(recorder.Body(), IconFile()) << method;
  }
}

TEST(FaviconTest, IsOneIcoImageOf32By32At32Bits) {
  const std::string_view ico = IconFile();
  ASSERT_EQ(ico.size(), kIconBytes);
  struct Field {
    const char* name;
    size_t at;
    size_t width;
    uint32_t want;
  };
  const Field fields[] = {
      {"reserved", 0, 2, 0},
      {"type icon", 2, 2, 1},
      {"image count", 4, 2, 1},
      {"entry width", 6, 1, 32},
      {"entry height", 7, 1, 32},
      {"palette colours", 8, 1, 0},
      {"entry reserved", 9, 1, 0},
      {"entry planes", 10, 2, 1},
      {"entry bits per pixel", 12, 2, 32},
      {"image bytes", 14, 4, 4264},
      {"image offset", 18, 4, 22},
      {"bitmap header size", 22, 4, 40},
      {"bitmap width", 26, 4, 32},
      {"bitmap height, colour and mask", 30, 4, 64},
      {"bitmap planes", 34, 2, 1},
      {"bitmap bits per pixel", 36, 2, 32},
      {"compression BI_RGB", 38, 4, 0},
      {"pixel bytes", 42, 4, 4096},
  };
  for (const Field& f : fields) EXPECT_EQ(Little(ico, f.at, f.width), f.want) << f.name;
  // The image the directory points at runs exactly to the end of the file.
  EXPECT_EQ(Little(ico, 18, 4) + Little(ico, 14, 4), ico.size());
}

TEST(FaviconTest, MaskMarksExactlyTheFullyTransparentPixels) {
  const std::string_view ico = IconFile();
  ASSERT_EQ(ico.size(), kIconBytes);
  size_t transparent = 0;
  size_t opaque = 0;
  for (size_t row = 0; row < 32; ++row) {
    for (size_t column = 0; column < 32; ++column) {
      // A pixel is four bytes with alpha last, hence the + 3.
      const auto alpha = static_cast<unsigned char>(ico[kPixelsAt + (row * 32 + column) * 4 + 3]);
      // A mask byte covers eight pixels, the leftmost in its highest bit: column 10 is in byte 1
      // of its row, under 0x80 >> 2 = 0x20.
      const auto maskByte = static_cast<unsigned char>(ico[kMaskAt + row * 4 + column / 8]);
      const bool masked = (maskByte & (0x80 >> (column % 8))) != 0;
      EXPECT_EQ(masked, alpha == 0) << "row " << row << " column " << column;
      transparent += alpha == 0 ? 1 : 0;
      opaque += alpha == 255 ? 1 : 0;
    }
  }
  // A rounded picture: clear corners around a solid middle.
  EXPECT_GT(transparent, 0U);
  // More than 512 of the 1024 pixels must be solid. Partly transparent ones count towards neither
  // total.
  EXPECT_GT(opaque, 32U * 32U / 2);
  // Bitmap rows are stored from the bottom up, so the first pixel in the file is the bottom left
  // one.
  EXPECT_EQ(ico[kPixelsAt + 3], 0) << "the bottom left corner is clear";
  EXPECT_EQ(static_cast<unsigned char>(ico[kPixelsAt + (16 * 32 + 16) * 4 + 3]), 255);
}

}  // namespace
}  // namespace morvane::server::head
