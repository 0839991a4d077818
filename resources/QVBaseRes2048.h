#pragma once
// Embedded table of the pictures of the bucket "res2048": file name -> Base64 payload, in byte
// order of the names.

#include "resources/QVBaseResTable.h"

class QVBaseRes2048 : public qvres::EmbeddedTable<QVBaseRes2048, qvres::kTable_res2048> {};
