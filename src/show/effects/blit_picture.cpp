#include "show/effects/blit_picture.h"

#include <cstddef>
#include <span>

namespace vif {

void CopyPicture(const PictureReferences& picture, CellMemory& cells) {
  // Straight into video memory, one row at a time: the source rows lie end to
  // end, the screen's rows are always 160 bytes apart. No retrace wait; the
  // mode set before this has left the palette at full brightness, so the
  // picture is simply there.
  const std::size_t width = ReadPictureWord(picture.width);
  const std::size_t height = ReadPictureWord(picture.height);
  const std::size_t row_bytes = width * 2;
  for (std::size_t row = 0; row < height; ++row) {
    cells.Write(row * CellMemory::kRowBytes, std::span(picture.first_cell + row * row_bytes, row_bytes));
  }
}

void BlitPicture(Show& show) { CopyPicture(PictureAssetReferences, show.machine.cell_memory()); }

}  // namespace vif
