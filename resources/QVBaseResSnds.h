#pragma once
// Embedded table of the sounds: file name -> Base64 payload, in byte order of the names.

#include "resources/QVBaseResTable.h"

class QVBaseResSnds : public qvres::EmbeddedTable<QVBaseResSnds, qvres::kTable_snds> {};
