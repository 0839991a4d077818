#pragma once
// Embedded table of the sounds: file name -> Base64 payload, in byte order of the names.

#include "resources/EmbeddedTable.h"

class SoundTable : public restables::EmbeddedTable<SoundTable, restables::kTable_snds> {};
