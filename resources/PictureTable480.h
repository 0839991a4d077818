#pragma once
// Embedded table of the pictures of the bucket "res480": file name -> Base64 payload, in byte order
// of the names.

#include "resources/EmbeddedTable.h"

class PictureTable480 : public restables::EmbeddedTable<PictureTable480, restables::kTable_res480> {
};
