#pragma once
// Embedded table of the pictures of the bucket "res480": file name -> Base64 payload, in byte order
// of the names.

#include "resources/QVBaseResTable.h"

class QVBaseRes480 : public qvres::EmbeddedTable<QVBaseRes480, qvres::kTable_res480> {};
