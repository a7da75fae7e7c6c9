#include "terminal/pixels/sixel_image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vif {

namespace {

std::uint32_t Packed(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// One colour's sixels along a band: runs of a repeated sixel as "!count".
void AppendRun(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

int SixelPalette::RegisterOf(std::uint32_t rgb) {
  const auto it = registers_.find(rgb);
  if (it != registers_.end()) return it->second;
  if (registers_.size() == kSixelRegisters) return -1;
  const int reg = static_cast<int>(registers_.size());
  registers_.emplace(rgb, reg);
  return reg;
}

void QuantiseToCube(std::uint8_t* rgb, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) rgb[i] = static_cast<std::uint8_t>((rgb[i] * 5 + 127) / 255 * 51);
}

std::string SixelImage(RgbView image, ImageRect rect, SixelPalette& palette) {
  std::string out;
  if (rect.empty()) return out;
  const int w = rect.width, h = rect.height;
  auto pixel = [&](int x, int y) {
    return image.rgb + (static_cast<std::size_t>(rect.y + y) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(rect.x + x)) * 3;
  };

  // Each pixel's register; the colours the image uses, by register.
  std::vector<std::uint16_t> reg(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::vector<std::uint32_t> colours(kSixelRegisters, 0);
  std::vector<bool> used(kSixelRegisters, false);
  for (int y = 0; y < h; ++y) {
    std::uint32_t last = 0xFFFFFFFF;
    int last_reg = 0;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = Packed(pixel(x, y));
      if (c != last) {
        last_reg = palette.RegisterOf(c);
        if (last_reg < 0) return {};
        last = c;
        colours[static_cast<std::size_t>(last_reg)] = c;
        used[static_cast<std::size_t>(last_reg)] = true;
      }
      reg[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint16_t>(last_reg);
    }
  }

  out += "\x1BP9;1q\"1;1;";
  AppendNumber(out, w);
  out += ';';
  AppendNumber(out, h);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    if (!used[i]) continue;
    out += '#';
    AppendNumber(out, static_cast<int>(i));
    out += ";2;";
    AppendNumber(out, SixelPercent(static_cast<int>(colours[i] >> 16 & 0xFF)));
    out += ';';
    AppendNumber(out, SixelPercent(static_cast<int>(colours[i] >> 8 & 0xFF)));
    out += ';';
    AppendNumber(out, SixelPercent(static_cast<int>(colours[i] & 0xFF)));
  }

  // Band by band: for each colour in the band, its six bits a column.
  std::vector<std::vector<std::uint8_t>> bits(colours.size());
  std::vector<std::uint16_t> present;
  std::vector<bool> in_band(colours.size(), false);
  for (int band = 0; band * 6 < h; ++band) {
    present.clear();
    const int lines = std::min(6, h - band * 6);
    for (int k = 0; k < lines; ++k) {
      const std::uint16_t* line = &reg[static_cast<std::size_t>((band * 6 + k) * w)];
      for (int x = 0; x < w; ++x) {
        const std::uint16_t r = line[x];
        if (!in_band[r]) {
          in_band[r] = true;
          present.push_back(r);
          bits[r].assign(static_cast<std::size_t>(w), 0);
        }
        bits[r][static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1u << k);
      }
    }
    std::sort(present.begin(), present.end());
    if (band > 0) out += '-';
    for (std::size_t p = 0; p < present.size(); ++p) {
      const std::uint16_t r = present[p];
      in_band[r] = false;
      if (p > 0) out += '$';
      out += '#';
      AppendNumber(out, r);
      const std::vector<std::uint8_t>& b = bits[r];
      int end = w;
      while (end > 0 && b[static_cast<std::size_t>(end - 1)] == 0) --end;  // nothing drawn after
      for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && b[static_cast<std::size_t>(x + run)] == b[static_cast<std::size_t>(x)]) ++run;
        AppendRun(out, static_cast<char>('?' + b[static_cast<std::size_t>(x)]), run);
        x += run;
      }
    }
  }
  out += "\x1B\\";
  return out;
}

}  // namespace vif
