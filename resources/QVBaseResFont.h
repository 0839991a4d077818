#pragma once
// Embedded table of the fonts: file name -> Base64 payload, in byte order of the names.

#include "resources/QVBaseResTable.h"

class QVBaseResFont : public qvres::EmbeddedTable<QVBaseResFont, qvres::kTable_fonts> {};
