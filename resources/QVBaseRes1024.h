#pragma once
// Embedded table of the pictures of the bucket "res1024": file name -> Base64 payload, in byte
// order of the names.

#include "resources/QVBaseResTable.h"

class QVBaseRes1024 : public qvres::EmbeddedTable<QVBaseRes1024, qvres::kTable_res1024> {};
