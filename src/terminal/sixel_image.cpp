/*
 * Turns a rectangle of an RGB picture into one sixel string that carries its own palette.
 * SixelImage first numbers every pixel with a register, falling back to a colour cube when the
 * exact colours outnumber the registers, then writes the header and colour definitions, and last
 * the pixels band by band from those numbers. Nothing is kept between calls.
 */
#include "terminal/sixel_image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vif {

namespace {

std::uint32_t Packed(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]); }

// The nearest of the cube's six levels a component.
std::uint32_t Cube(std::uint32_t c) {
  // Rounds to a level from 0 to 5, then spaces the levels 51 apart: 100 gives 627 / 255 = 2, so
  // 102. Dividing before multiplying is what does the snapping.
  const auto level = [](std::uint32_t v) { return (v * 5 + 127) / 255 * 51; };
  return level(c >> 16 & 0xFF) << 16 | level(c >> 8 & 0xFF) << 8 | level(c & 0xFF);
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// One colour's sixels along a band: runs of a repeated sixel as "!count".
void AppendRun(std::string& out, char sixel, int count) {
  // Three sixels take three bytes either way; from four on the counted form is shorter.
  if (count >= 4) {
    out += '!';
    AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

std::string SixelImage(RgbView image, ImageRect rect) {
  std::string out;
  if (rect.empty()) return out;
  const int w = rect.width, h = rect.height;
  auto pixel = [&](int x, int y) {
    return image.rgb + (static_cast<std::size_t>(rect.y + y) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(rect.x + x)) * 3;
  };

  // The palette: each colour the image shows, in the order met; the cube's
  // nearest where there are more than the registers.
  std::vector<std::uint16_t> reg(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::vector<std::uint32_t> colours;
  std::unordered_map<std::uint32_t, std::uint16_t> index;
  // The second pass runs only if the exact colours overflowed, and cannot overflow itself: 6 * 6 *
  // 6 = 216 fits in 256 registers.
  for (int pass = 0; pass < 2; ++pass) {
    const bool cube = pass == 1;
    colours.clear();
    index.clear();
    bool overflow = false;
    for (int y = 0; y < h && !overflow; ++y) {
      // No packed colour has its top byte set, so the first pixel of each line is looked up; after
      // it only a change of colour is.
      std::uint32_t last = 0xFFFFFFFF;
      std::uint16_t last_reg = 0;
      for (int x = 0; x < w; ++x) {
        std::uint32_t c = Packed(pixel(x, y));
        if (cube) c = Cube(c);
        if (c != last) {
          auto [it, added] = index.try_emplace(c, static_cast<std::uint16_t>(colours.size()));
          if (added) {
            if (colours.size() == kSixelRegisters) {
              overflow = true;
              break;
            }
            colours.push_back(c);
          }
          last = c;
          last_reg = it->second;
        }
        reg[static_cast<std::size_t>(y * w + x)] = last_reg;
      }
    }
    if (!overflow) break;
  }

  out += "\x1BP9;1q\"1;1;";
  AppendNumber(out, w);
  out += ';';
  AppendNumber(out, h);
  for (std::size_t i = 0; i < colours.size(); ++i) {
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
        // A colour's columns are cleared when it first turns up in a band, so absent colours cost
        // nothing; writing the band unsets the mark for the next one.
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
      // '$' returns to the left edge of the same band, so the next colour fills in the columns
      // this one left; '-' moves down a band.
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
