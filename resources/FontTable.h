#pragma once
// Embedded table of the fonts: file name -> Base64 payload, in byte order of the names.

#include "resources/EmbeddedTable.h"

class FontTable : public restables::EmbeddedTable<FontTable, restables::kTable_fonts> {};
