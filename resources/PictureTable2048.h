#pragma once
// Embedded table of the pictures of the bucket "res2048": file name -> Base64 payload, in byte
// order of the names.

#include "resources/EmbeddedTable.h"

class PictureTable2048
    : public restables::EmbeddedTable<PictureTable2048, restables::kTable_res2048> {};
