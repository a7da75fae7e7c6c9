#pragma once

#include "show/assets/picture_asset.h"
#include "display/cell_memory.h"
#include "show/show.h"

namespace vif {

// Copies the picture into cell memory, row by row, past the console.
void BlitPicture(Show& show);

// The copy itself, for any picture block: each of its rows goes to the start
// of a screen row, whatever its width.
void CopyPicture(const PictureReferences& picture, CellMemory& cells);

}  // namespace vif
