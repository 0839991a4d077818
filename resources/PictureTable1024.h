#pragma once
// Embedded table of the pictures of the bucket "res1024": file name -> Base64 payload, in byte
// order of the names.

#include "resources/EmbeddedTable.h"

class PictureTable1024
    : public restables::EmbeddedTable<PictureTable1024, restables::kTable_res1024> {};
